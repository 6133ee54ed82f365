#pragma once

#include "OnboardingOption.h"

#include <QList>

namespace ovra {

/// One of the questions the onboarding asks.
struct OnboardingQuestion
{
    /// One option, or up to `maxSelections` of them.
    struct SelectionType
    {
        enum class Kind
        {
            single,
            multi,
        };
        Kind kind = Kind::single;
        int maxSelections = 1;

        static SelectionType single() { return {Kind::single, 1}; }
        static SelectionType multi(int maxSelections) { return {Kind::multi, maxSelections}; }
        bool isMulti() const { return kind == Kind::multi; }
    };

    QString key;
    QString title;
    QString subtitle;
    SelectionType selectionType;
    QList<OnboardingOption> options;

    /// The three questions, in the order they are asked.
    static const QList<OnboardingQuestion>& all();
};

} // namespace ovra
