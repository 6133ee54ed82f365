#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace ovra::fuzz {

const QList<FuzzTarget>& fuzzTargets()
{
    static const QList<FuzzTarget> targets = {
        {"imap", fuzzImap},
        {"mime", fuzzMime},
        {"icalendar", fuzzICalendar},
        {"json", fuzzJsonRecords},
        {"jwt", fuzzJwt},
        {"rest_query", fuzzRestQuery},
        {"request_head", fuzzRequestHead},
        {"frame_scanner", fuzzFrameScanner},
        {"reminder_parser", fuzzReminderParser},
        {"markdown", fuzzMarkdown},
    };
    return targets;
}

const FuzzTarget* findFuzzTarget(QByteArrayView name)
{
    for (const FuzzTarget& target : fuzzTargets()) {
        if (name == target.name)
            return &target;
    }
    return nullptr;
}

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace ovra::fuzz
