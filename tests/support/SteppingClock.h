#pragma once

#include "Clock.h"

#include <chrono>

namespace ovra::test {

/// A hand-set clock that moves on by `step` at each reading once set going, as a real one does
/// between two calls.
class SteppingClock : public ManualClock
{
public:
    using ManualClock::ManualClock;
    QDateTime now() const override
    {
        const QDateTime t = ManualClock::now().addMSecs(m_moved);
        m_moved += m_step;
        return t;
    }
    void setStep(std::chrono::milliseconds step)
    {
        m_step = step.count();
        m_moved = 0;
    }

private:
    qint64 m_step = 0;
    mutable qint64 m_moved = 0;
};

} // namespace ovra::test
