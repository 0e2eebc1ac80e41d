// Qt's own translations (standard buttons, file dialog) for the user's language.
#include "common/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace tovrik {

std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    // "qt_<language>" gathers the catalogues of Qt's modules.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

std::unique_ptr<QTranslator> InstallQtTranslations() {
    std::unique_ptr<QTranslator> translator = LoadQtTranslations(QLocale());
    if (translator)
        QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace tovrik
