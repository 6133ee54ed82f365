#pragma once

#include <QByteArrayView>
#include <QList>

namespace ovra::fuzz {

/// One entry point that outside input reaches. `run` must accept any bytes: a fault shows up as
/// a sanitizer report or an abort from a broken invariant, never as an exception.
struct FuzzTarget
{
    const char* name;
    void (*run)(QByteArrayView input);
};

/// Every target, by the name its corpus folders and fuzzer executable carry.
const QList<FuzzTarget>& fuzzTargets();
const FuzzTarget* findFuzzTarget(QByteArrayView name);

/// Aborts with `what` when `condition` is false: the fuzzer records the input as a crash.
void require(bool condition, const char* what);

void fuzzImap(QByteArrayView input);
void fuzzMime(QByteArrayView input);
void fuzzICalendar(QByteArrayView input);
void fuzzJsonRecords(QByteArrayView input);
void fuzzJwt(QByteArrayView input);
void fuzzRestQuery(QByteArrayView input);
void fuzzRequestHead(QByteArrayView input);
void fuzzFrameScanner(QByteArrayView input);
void fuzzReminderParser(QByteArrayView input);
void fuzzMarkdown(QByteArrayView input);

} // namespace ovra::fuzz
