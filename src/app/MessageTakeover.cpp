/*
 * Routes each message to the registered listener first and to the local box when no answer comes
 * back.
 */
#include "app/MessageTakeover.h"

namespace ardyn {

MessageResult TMessageTakeover::show(const MessageRequest& request) {
    if (listener_) {
        if (const std::optional<MessageResult> answer = listener_->offer(request))
            return *answer;
    }
    return local_.show(request);
}

} // namespace ardyn
