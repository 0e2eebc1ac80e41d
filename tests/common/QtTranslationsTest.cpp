// Qt's own buttons follow the user's language once its translations are installed.
#include "common/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tovrik {
namespace {

TEST(QtTranslations, GiveQtsStandardButtonsTheUsersLanguage) {
    const struct {
        const char* locale;
        QString cancel;
    } cases[] = {
        {"de_DE", "Abbrechen"}, {"fr_FR", "Annuler"}, {"zh_CN", QString::fromUtf8("取消")}};
    for (const auto& c : cases) {
        // Loading for an explicit locale does not depend on the machine's language. A null result
        // stops the test before any later locale is tried.
        const std::unique_ptr<QTranslator> translator = LoadQtTranslations(QLocale(c.locale));
        ASSERT_NE(translator, nullptr) << c.locale;
        // The translator is removed before the next iteration, so each box is translated only by
        // this locale's translator. The box is built after installation so its button picks up the
        // translation.
        QApplication::installTranslator(translator.get());
        QMessageBox box(QMessageBox::Question, "Tovrik Recorder", "Replace?",
                        QMessageBox::Yes | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), c.cancel) << c.locale;
        QApplication::removeTranslator(translator.get());
    }
}

TEST(QtTranslations, InstalledForTheSystemsLanguageUntilReleased) {
    // The default locale is process-wide, so the one found at the start is restored at the end.
    const QLocale system;
    QLocale::setDefault(QLocale("de_DE"));
    // A new box is built on each call, so its button text reflects whichever translators are
    // installed at that moment.
    const auto cancelText = [] {
        QMessageBox box(QMessageBox::Question, "Jinglepad", "Replace?", QMessageBox::Cancel);
        return box.button(QMessageBox::Cancel)->text();
    };
    // Only the default locale was changed to de_DE, and the test expects the German text. So the
    // language comes from the default locale, not an explicit argument.
    std::unique_ptr<QTranslator> installed = InstallQtTranslations();
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(cancelText(), "Abbrechen");
    // Destroying the returned translator is expected to uninstall it, leaving Qt's untranslated
    // "Cancel".
    installed.reset();
    EXPECT_EQ(cancelText(), "Cancel");
    QLocale::setDefault(system);
}

TEST(QtTranslations, ALanguageQtHasNoTranslationsFor_GivesNone) {
    // A language without Qt translations should give null, not an empty translator.
    EXPECT_EQ(LoadQtTranslations(QLocale(QLocale::Swahili, QLocale::Kenya)), nullptr);
}

} // namespace
} // namespace tovrik
