#include "app/MessageRecorder.h"

namespace ardyn {

MessageResult MessageRecorder::show(const MessageRequest& request) {
    shown_.push_back(request);
    if (whileShown)
        whileShown();
    if (script_.empty())
        return {safeAnswer(request.buttons), false};
    const MessageResult result = script_.front();
    script_.pop_front();
    return result;
}

void MessageRecorder::script(MsgAnswer answer, bool checkBoxChecked) {
    script_.push_back({answer, checkBoxChecked});
}

QStringList MessageRecorder::texts() const {
    QStringList out;
    for (const auto& r : shown_)
        out << r.text;
    return out;
}

void MessageRecorder::clear() {
    shown_.clear();
    script_.clear();
}

} // namespace ardyn
