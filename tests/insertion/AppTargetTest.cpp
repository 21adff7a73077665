/*
 * Checks how the app that receives the words is identified and sorted into a kind. A host is
 * brought into one form, a host or app name is looked up to get an `AppKind`, and the window in
 * front supplies the app name. The tables mix names from both systems, since one lookup serves
 * them all.
 */
#include "insertion/FieldTarget.h"
#include "platform/Desktop.h"
#include "shaping/AppKind.h"

#include <gtest/gtest.h>

using namespace tolva;

TEST(AppTarget, NormalisesTheHost)
{
    struct Case {
        const char* given;
        std::optional<const char*> stored;
    };
    const Case cases[] = {
        {"  WWW.Example.COM..  ", "example.com"},
        {"www.www.example.com", "www.example.com"},
        {"www.", "www"},
        {"   ", std::nullopt},
        {"...", std::nullopt},
        {"mail.google.com", "mail.google.com"},
    };
    for (const Case& c : cases) {
        const auto stored = AppTarget::normalised(QString::fromUtf8(c.given));
        // This has to stop the test on a mismatch: the comparison below reads `*c.stored`, which
        // is valid only if both sides have a value.
        ASSERT_EQ(stored.has_value(), c.stored.has_value()) << c.given;
        if (stored) {
            EXPECT_EQ(*stored, QString::fromUtf8(*c.stored)) << c.given;
        }
    }
}

TEST(AppTarget, KindsComeFromTheTablesOnEitherSystem)
{
    struct Case {
        const char* bundle;
        std::optional<const char*> host;
        AppKind expected;
    };
    // A known host decides first, then the app's name, both whatever their case. With neither
    // known, as for `firefox` on example.org, the kind is `document`.
    const Case cases[] = {
        {"COM.APPLE.MAIL", std::nullopt, AppKind::email},
        {"thunderbird", std::nullopt, AppKind::email},
        {"Slack", std::nullopt, AppKind::chat},
        {"TelegramDesktop", std::nullopt, AppKind::chat},
        {"Xfce4-terminal", std::nullopt, AppKind::agent},
        {"XTerm", std::nullopt, AppKind::agent},
        {"Code", std::nullopt, AppKind::agent},
        {"Mousepad", std::nullopt, AppKind::document},
        {"firefox", "Mail.Google.com", AppKind::email},
        {"firefox", "example.org", AppKind::document},
        {"Chromium", std::nullopt, AppKind::document},
        {"Slack", "outlook.live.com", AppKind::email}, // a web-mail host decides over the app
    };
    for (const Case& c : cases) {
        const AppTarget target(QStringLiteral("x"), QString::fromUtf8(c.bundle),
                               c.host ? std::optional<QString>(QString::fromUtf8(*c.host)) : std::nullopt);
        EXPECT_EQ(AppKinds::ofApp(target), c.expected) << c.bundle;
    }
    // `of` compares the host as written, so `Mail.Google.com` finds nothing here although the same
    // host gives `email` through an `AppTarget` above. A direct caller has to pass it in lower
    // case.
    EXPECT_FALSE(AppKinds::of(u"Mail.Google.com").has_value());
    EXPECT_EQ(AppKinds::of(u"mail.google.com"), AppKind::email);
}

TEST(AppTarget, KnowsTheBrowsersAndTheRawValues)
{
    for (const char* browser : {"firefox", "Firefox", "firefox-esr", "Chromium", "Google-chrome",
                                "org.chromium.Chromium", "com.apple.Safari"})
        EXPECT_TRUE(FieldTarget::isBrowser(QString::fromUtf8(browser))) << browser;
    EXPECT_FALSE(FieldTarget::isBrowser(u"Mousepad"));
    // Every kind has to survive the way to its raw value and back. The reading is exact: `Chat`
    // with a capital is no kind.
    for (AppKind kind : {AppKind::chat, AppKind::email, AppKind::agent, AppKind::document})
        EXPECT_EQ(AppKinds::fromRawValue(AppKinds::rawValue(kind)), kind);
    EXPECT_FALSE(AppKinds::fromRawValue(u"Chat").has_value());
    EXPECT_FALSE(AppKinds::fromRawValue(u"").has_value());
    EXPECT_EQ(AppKinds::promptName(AppKind::agent), QStringLiteral("an AI agent"));
}

TEST(AppTarget, ComesFromTheWindowInFront)
{
    // A window left at its defaults gives no target. Setting the class alone is enough for one; it
    // becomes the bundle, and the host stays unset.
    EXPECT_FALSE(AppTarget::of(FrontWindow{}).has_value());
    FrontWindow window;
    window.wmClass = QStringLiteral("Mousepad");
    const auto target = AppTarget::of(window);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->bundle(), QStringLiteral("Mousepad"));
    EXPECT_FALSE(target->host().has_value());
}
