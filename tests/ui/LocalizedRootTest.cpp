// The localized root: its identity text, rebuilding on a new palette, and updating in place for
// language, appearance and reading changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "foundation/LanguageService.h"
#include "support/TestSupport.h"
#include "ui/LocalizedRoot.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

// Content that remembers the appearance it last painted in.
class RootProbe final : public QWidget {
public:
    RootProbe() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    QLineEdit* edit;
    std::optional<Appearance> paintedIn;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        paintedIn = ViewEnvironment::of(this).appearance();
    }
};

class LocalizedRootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ViewEnvironment::application().preferredAppearance();
        savedPalette = ThemePalette::current();
        languages = std::make_unique<LanguageService>(nullptr, *defaults);
        theme = std::make_unique<ThemeStore>(*defaults);
        reading = std::make_unique<ReadingPreferences>(*defaults);
        ViewEnvironment::application().setPreferredAppearance(Appearance::Light);
    }
    void TearDown() override {
        root.reset();
        ViewEnvironment::application().setPreferredAppearance(saved);
        ViewEnvironment::application().setReadingScale(1.0);
        ThemePalette::setCurrent(savedPalette);
    }
    void makeRoot() {
        root = std::make_unique<LocalizedRoot>(*languages, *theme, *reading, [this] {
            ++built;
            return new RootProbe();
        });
        root->resize(200, 80);
        root->show();
    }
    // What the application's shared store does: the palette views draw with, then the store's.
    void showPalette(const ThemePalette& palette) {
        ThemePalette::setCurrent(palette);
        theme->setPalette(palette);
    }
    RootProbe* probe() const { return static_cast<RootProbe*>(root->content()); }

    test::TempDefaults defaults;
    std::unique_ptr<LanguageService> languages;
    std::unique_ptr<ThemeStore> theme;
    std::unique_ptr<ReadingPreferences> reading;
    std::unique_ptr<LocalizedRoot> root;
    std::optional<Appearance> saved;
    ThemePalette savedPalette;
    int built = 0;
};

TEST(LocalizedRootIdentity, PrintsBothColoursAsSixUpperCaseDigits) {
    EXPECT_EQ(LocalizedRoot::identityText(ThemePalette::defaultPalette()), QStringLiteral("84CC16-BEF264"));
    EXPECT_EQ(LocalizedRoot::identityText(ThemePalette{0x0000FF, 0x00FF00, QStringLiteral("x")}),
              QStringLiteral("0000FF-00FF00"));
}

TEST_F(LocalizedRootFixture, ANewPaletteRebuildsTheContentAndDropsItsState) {
    makeRoot();
    ASSERT_EQ(built, 1);
    QPointer<RootProbe> first = probe();
    first->edit->setText(QStringLiteral("typed"));
    QSignalSpy rebuilt(root.get(), &LocalizedRoot::rebuilt);

    // The same colours under another preset name keep the identity.
    showPalette(ThemePalette{0x84CC16, 0xBEF264, QStringLiteral("other")});
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(probe(), first.data());

    showPalette(ThemePalette{0x0000FF, 0x00FF00, QStringLiteral("blue")});
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(root->identity(), QStringLiteral("0000FF-00FF00"));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(probe(), nullptr);
    EXPECT_TRUE(probe()->edit->text().isEmpty());
    EXPECT_TRUE(probe()->isVisible());
    // The accent reaches the controls as the highlight colour.
    EXPECT_EQ(probe()->edit->palette().color(QPalette::Highlight), QColor(0x00, 0x00, 0xFF));
}

TEST_F(LocalizedRootFixture, LanguageChangesUpdateInPlaceAndReachTheChildren) {
    makeRoot();
    QPointer<RootProbe> first = probe();
    first->edit->setText(QStringLiteral("typed"));
    LanguagePreferences prefs = languages->preferences();
    prefs.uiLanguage = QStringLiteral("fr");
    languages->setPreferences(prefs);
    EXPECT_EQ(probe(), first.data());
    EXPECT_EQ(first->edit->text(), QStringLiteral("typed"));
    EXPECT_EQ(first->edit->locale().language(), QLocale::French);
    EXPECT_EQ(built, 1);
}

TEST_F(LocalizedRootFixture, SwitchingToDarkRepaintsWithoutRebuilding) {
    makeRoot();
    QPointer<RootProbe> first = probe();
    ASSERT_TRUE(test::waitUntil([&] { return first->paintedIn.has_value(); }));
    EXPECT_EQ(first->paintedIn, Appearance::Light);

    ViewEnvironment::application().setPreferredAppearance(Appearance::Dark);
    ASSERT_TRUE(test::waitUntil([&] { return first->paintedIn == Appearance::Dark; }));
    EXPECT_EQ(probe(), first.data());
    EXPECT_EQ(built, 1);

    // A new palette, by contrast, builds the content again.
    showPalette(ThemePalette{0x2563EB, 0x93C5FD, QStringLiteral("blue")});
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(first.isNull());
}

TEST_F(LocalizedRootFixture, ReadingPreferencesReachTheEnvironment) {
    makeRoot();
    reading->setTextSize(ReadingPreferences::TextSize::Largest);
    EXPECT_DOUBLE_EQ(ViewEnvironment::of(probe()).readingScale(), 1.25);
    EXPECT_EQ(built, 1);
}

} // namespace
} // namespace pemmo
