/*
 * Records each send with its time, then either keeps the callback for a later answer or calls it
 * at once with the next scripted status.
 */
#include "EventTestSupport.h"

#include "engine/Time.h"

namespace coretest {

void FakeSender::Send(const std::string& url, const std::string& body, Done done) {
    sent.push_back({url, body, engine::Time::unscaledTime()});
    if (holdAnswers) {
        held.push_back(std::move(done));
        return;
    }
    int status = 200;
    if (!script.empty()) {
        status = script.front();
        script.pop_front();
    }
    done(status);
}

}  // namespace coretest
