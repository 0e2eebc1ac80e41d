// Qt's own translations (standard buttons, file dialog) for the user's
// language. Used by both programs' mains.
#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tovrik {

// Qt's translations for `locale` from Qt's translations folder, ready to be
// installed on the application; none when Qt has none for that language.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

// Loads Qt's translations for the system's language and installs them on the
// application; they stay installed as long as the result lives.
std::unique_ptr<QTranslator> InstallQtTranslations();

} // namespace tovrik
