/*
 * Plays a modal box without a window. Each show records the request, runs the whileShown hook
 * while the box counts as open, then picks the answer: one given from outside first, then the next
 * scripted one, then the safe one.
 */
#include "app/MessageRecorder.h"

#include <utility>

namespace ardyn {

MessageResult MessageRecorder::show(const MessageRequest& request) {
    shown_.push_back(request);
    open_.push_back(request);
    // Drops an answer left from an earlier box, so it cannot answer this one.
    answeredFromOutside_.reset();
    if (whileShown)
        whileShown();
    open_.pop_back();
    // An outside answer leaves the script untouched for the next message.
    if (const auto outside = std::exchange(answeredFromOutside_, std::nullopt))
        return {*outside, false};
    if (script_.empty())
        return {safeAnswer(request.buttons), false};
    const MessageResult result = script_.front();
    script_.pop_front();
    return result;
}

std::optional<MessageRequest> MessageRecorder::openBox() const {
    if (open_.empty())
        return std::nullopt;
    return open_.back();
}

bool MessageRecorder::answerOpenBox(MsgAnswer answer) {
    if (open_.empty())
        return false;
    answeredFromOutside_ = answer;
    return true;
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
