// The three questions: choosing rules, answers upserted to ovra-server, and the completion
// marks after the last question.
#include "OnboardingCoordinator.h"
#include "OnboardingFixture.h"

#include "LogCapture.h"
#include "Sqlite.h"

using namespace ovra;
using namespace ovra::test;

namespace {

class OnboardingQuestionsTest : public OnboardingFixture
{
protected:
    QSet<QString> chosen() const { return questions.currentSelections(); }

    OnboardingCoordinator questions{service, center};
};

TEST_F(OnboardingQuestionsTest, singleChoiceIsReplacedAndNeverCleared)
{
    EXPECT_EQ(questions.currentStep(), 0);
    EXPECT_TRUE(chosen().isEmpty());
    questions.toggleOption(QStringLiteral("calm"));
    questions.toggleOption(QStringLiteral("calm"));
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("calm")});
    questions.toggleOption(QStringLiteral("habits"));
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("habits")});
    for (const OnboardingOption& option : questions.questions()[0].options)
        EXPECT_FALSE(questions.isOptionDisabled(option.key)) << option.key.toStdString();
}

TEST_F(OnboardingQuestionsTest, multiChoiceStopsAtTwoAndDisablesTheRest)
{
    questions.setCurrentStep(1);
    ASSERT_EQ(questions.questions()[1].key, QStringLiteral("biggest_friction"));
    questions.toggleOption(QStringLiteral("forget"));
    questions.toggleOption(QStringLiteral("reactive"));
    questions.toggleOption(QStringLiteral("brain_fog")); // a third: nothing changes
    questions.toggleOption(QStringLiteral("screen_time"));
    const QSet<QString> two{QStringLiteral("forget"), QStringLiteral("reactive")};
    EXPECT_EQ(chosen(), two);
    QStringList disabled;
    for (const OnboardingOption& option : questions.questions()[1].options) {
        if (questions.isOptionDisabled(option.key))
            disabled.append(option.key);
    }
    EXPECT_EQ(disabled,
              (QStringList{"notif_noise", "context_switch", "screen_time", "unclear_priorities"}));

    questions.toggleOption(QStringLiteral("forget"));
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("reactive")});
    EXPECT_FALSE(questions.isOptionDisabled(QStringLiteral("screen_time")));

    // Selections stay with their question.
    questions.setCurrentStep(0);
    EXPECT_TRUE(chosen().isEmpty());
    questions.setCurrentStep(1);
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("reactive")});
}

TEST_F(OnboardingQuestionsTest, answersAreUpsertedAndTheLastOneCompletes)
{
    questions.toggleOption(QStringLiteral("calm"));
    await(questions.nextQuestion());
    EXPECT_EQ(questions.currentStep(), 1);
    questions.toggleOption(QStringLiteral("reactive"));
    questions.toggleOption(QStringLiteral("notif_noise"));
    await(questions.nextQuestion());
    EXPECT_EQ(questions.currentStep(), 2);
    EXPECT_TRUE(posted().isEmpty());

    // Back to the first question: its choice is still there, and a new one replaces the row.
    questions.setCurrentStep(0);
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("calm")});
    questions.toggleOption(QStringLiteral("deep_work"));
    await(questions.nextQuestion());
    questions.setCurrentStep(2);
    questions.toggleOption(QStringLiteral("quiet"));
    await(questions.skipQuestion());

    EXPECT_EQ(questions.currentStep(), 2);
    EXPECT_FALSE(questions.isLoading());
    EXPECT_TRUE(questions.error().isEmpty());
    const QMap<QString, QJsonObject> rows = answers();
    ASSERT_EQ(rows.size(), 3);
    const auto answer = [&](const QString& key) {
        const QJsonObject row = rows.value(key);
        return QPair<QString, QJsonArray>{row[QStringLiteral("answer_type")].toString(),
                                          row[QStringLiteral("answers")].toArray()};
    };
    EXPECT_EQ(answer(QStringLiteral("optimize_for")),
              qMakePair(QStringLiteral("single"), QJsonArray{"deep_work"}));
    EXPECT_EQ(answer(QStringLiteral("biggest_friction")),
              qMakePair(QStringLiteral("multi"), (QJsonArray{"notif_noise", "reactive"})));
    // Skipped even though something was chosen; the choice stays in memory.
    EXPECT_EQ(answer(QStringLiteral("intervention_style")),
              qMakePair(QStringLiteral("skipped"), QJsonArray{}));
    EXPECT_EQ(chosen(), QSet<QString>{QStringLiteral("quiet")});
    for (const QJsonObject& row : rows)
        EXPECT_EQ(row[QStringLiteral("question_version")].toInt(), 1);

    EXPECT_EQ(posted(), QStringList{QStringLiteral("onboardingCompleted")});
    EXPECT_FALSE(profile()[QStringLiteral("onboarding_completed_at")].toString().isEmpty());
    EXPECT_EQ(defaults.boolean(QStringLiteral("onboarding_completed_") + user.id().toUpper()),
              true);
}

TEST_F(OnboardingQuestionsTest, lastQuestionWithNothingChosenSendsAnEmptySingleAnswer)
{
    questions.setCurrentStep(2);
    await(questions.nextQuestion());
    const QJsonObject row = answers().value(QStringLiteral("intervention_style"));
    EXPECT_EQ(row[QStringLiteral("answer_type")].toString(), QStringLiteral("single"));
    EXPECT_EQ(row[QStringLiteral("answers")].toArray(), QJsonArray());
    EXPECT_EQ(posted(), QStringList{QStringLiteral("onboardingCompleted")});
}

TEST_F(OnboardingQuestionsTest, failedSavesNeitherStopTheQuestionsNorTheEnd)
{
    // The back end refuses the answers and the completion mark; the user stays signed in.
    server.server().database().exec(
        "CREATE TRIGGER refuse_answer BEFORE INSERT ON onboarding_responses "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    server.server().database().exec(
        "CREATE TRIGGER refuse_completion BEFORE UPDATE OF onboarding_completed_at ON users "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    LogCapture log;
    questions.toggleOption(QStringLiteral("calm"));
    await(questions.nextQuestion());
    EXPECT_EQ(questions.currentStep(), 1);
    EXPECT_EQ(questions.error(), QStringLiteral("internal database error (XX000)"));
    EXPECT_TRUE(log.contains(QStringLiteral("[OnboardingCoordinator] Save error: ")));
    EXPECT_FALSE(questions.isLoading());

    questions.setCurrentStep(2);
    await(questions.skipQuestion());
    EXPECT_EQ(posted(), QStringList{QStringLiteral("onboardingCompleted")});
    EXPECT_TRUE(log.contains(
        QStringLiteral("[OnboardingCoordinator] Supabase save error (non-blocking): ")));
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_TRUE(profile()[QStringLiteral("onboarding_completed_at")].toString().isEmpty());
    // The local mark does not wait for the back end.
    EXPECT_EQ(defaults.boolean(QStringLiteral("onboarding_completed_") + user.id().toUpper()),
              true);
}

} // namespace
