/*
 * Runs ChatModel on a small real model from the dependencies folder, checking that an answer is
 * complete and repeatable or else an error, and that a failed load gives its reason.
 */
#include "ChatModel.h"

#include <QFile>

#include <gtest/gtest.h>

using tolva::shape::ChatModel;
using tolva::shape::Turn;

namespace {

const std::string folder = TOLVA_DEPS_DIR "/shape-test-model";

std::vector<Turn> ask(const std::string& text)
{
    return {{"system", "Rewrite the user's message as clean written text. Reply with the text only."}, {"user", text}};
}

TEST(ChatModelTest, AnswersWithinTheBoundAndCallsACutOffAnswerAnError)
{
    // Without the prepared model this test fails instead of being skipped.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(folder + "/model.gguf")))
        << "run scripts/install-deps to prepare the test model";
    std::string why;
    auto model = ChatModel::load(folder + "/model.gguf", why);
    ASSERT_TRUE(model) << why;

    const auto whole = model->answer(ask("um so can you send me the report by friday"), 200);
    EXPECT_TRUE(whole.error.empty()) << whole.error;
    EXPECT_FALSE(whole.text.empty());

    // Greedy sampling: the same question gets the same answer.
    EXPECT_EQ(model->answer(ask("um so can you send me the report by friday"), 200).text, whole.text);

    // The bound of 2 is too short for this answer. The partial text is withheld, so a caller
    // cannot mistake it for a whole one.
    const auto cut = model->answer(ask("um so can you send me the report by friday"), 2);
    EXPECT_TRUE(cut.text.empty());
    EXPECT_EQ(cut.error, "the answer did not end within its bound");
}

TEST(ChatModelTest, SaysWhyAFileIsNoModel)
{
    std::string why;
    // A failed load returns an empty result and puts the reason in the second argument.
    EXPECT_FALSE(ChatModel::load("/nonexistent-folder/model.gguf", why));
    EXPECT_EQ(why, "the model did not load");
}

} // namespace
