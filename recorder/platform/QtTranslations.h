// Qt's own translations (standard buttons, file dialog) for the user's language.
#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tovrik {

// Qt's translations for `locale` from Qt's translations folder, ready to be
// installed on the application; none when Qt has none for that language.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

} // namespace tovrik
