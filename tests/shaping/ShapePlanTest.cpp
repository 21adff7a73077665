/*
 * Checks how the shape settings become a plan, meaning an engine plus the options it gets, and
 * when that plan may stream. The tests set a static runner preview and the stored settings first,
 * then read them back through Shape::plan(), usable(), chosen() and stream(). With no option on,
 * or no engine to use, there is no plan.
 */
#include "shaping/ShapePlan.h"
#include "ShapingFixture.h"
#include "shaping/CloudEngine.h"
#include "shaping/ShapeRunner.h"

using namespace tolva;
using namespace tolva::test;

namespace {

class ShapePlanTest : public ShapingFixture {
protected:
    void TearDown() override
    {
        // preview() is static, so a value set by one test would outlive its fixture object.
        ShapeRunner::preview(std::nullopt);
        ShapingFixture::TearDown();
    }
};

TEST_F(ShapePlanTest, PlansOnlyWhatIsToBeShaped)
{
    ShapeRunner::preview(true);
    Settings::setShapeModel(ShapeModel::cloud);
    Settings::setShapeConcise(true);
    auto plan = Shape::plan();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(dynamic_cast<CloudEngine*>(plan->engine.get()));
    EXPECT_TRUE(plan->options.concise);
    EXPECT_TRUE(Shape::conciseUsable());
    EXPECT_FALSE(Shape::stream(plan, std::nullopt)) << "the cloud engine never streams";

    Settings::setShapeCleanup(false);
    Settings::setShapeConcise(false);
    Settings::setShapeAdapt(false);
    EXPECT_FALSE(Shape::plan()) << "all options off";
}

TEST_F(ShapePlanTest, ALocalModelThatIsNotReadyBorrowsTheCloudOnlyWhenAllowed)
{
    ShapeRunner::preview(true);
    Settings::setShapeModel(ShapeModel::local);
    Settings::setShapeConcise(true);
    EXPECT_FALSE(Shape::plan());
    EXPECT_FALSE(Shape::usable());
    Settings::setShapeCloudWhileDownloading(true);
    auto plan = Shape::plan();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(dynamic_cast<CloudEngine*>(plan->engine.get()));
    // Concise was switched on above, yet the borrowed cloud plan leaves it out.
    EXPECT_FALSE(plan->options.concise);

    ShapeRunner::preview(false);
    EXPECT_EQ(Shape::chosen(), ShapeModel::none);
    EXPECT_FALSE(Shape::plan());
}

TEST_F(ShapePlanTest, StreamsOnlyForTheLocalEngineUnlessSwitchedOff)
{
    // Built by hand, so the model setting plays no part.
    const Shape::Plan plan{std::make_shared<LocalEngine>(dir().path()), ShapeOptions{true, false, false}};
    EXPECT_TRUE(Shape::stream(plan, std::nullopt));
    settings().set(QStringLiteral("shapeStream"), false);
    EXPECT_FALSE(Shape::stream(plan, std::nullopt));
    // Only a real boolean false switches streaming off; a string leaves it on.
    settings().set(QStringLiteral("shapeStream"), QStringLiteral("no"));
    EXPECT_TRUE(Shape::stream(plan, std::nullopt));
}

} // namespace
