/*
 * Decides which language the interface shows and translates its texts. The language is worked out
 * on each call from the stored choice and the device locale, so nothing needs refreshing when
 * either changes; notify() only tells views to read again. initialize() connects the preference
 * store and starts watching for locale changes. The free functions at the end forward to the
 * shared object.
 */
#include "shell/app_language.h"

#include "platform/preference_store.h"
#include "shell/translation_table.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// Becomes null by itself when the installed object is destroyed, and instance() then returns to
// the lazily made one.
QPointer<AppLanguage> s_installed;

// Column of a language in a translation row. Turkish has none because it is the key, and qyText()
// returns before asking; English takes column 0 through the final return.
int columnOf(const QString &code)
{
    if (code == u"de")
        return 1;
    if (code == u"fr")
        return 2;
    if (code == u"es")
        return 3;
    return 0;
}

bool isSupported(const QString &code)
{
    for (const auto &language : AppLanguage::supportedLanguages()) {
        if (language.code == code)
            return true;
    }
    return false;
}

} // namespace

AppLanguage::AppLanguage(QObject *parent)
    : QObject(parent)
    , m_deviceLocale([] { return QLocale::system(); })
{
}

AppLanguage::~AppLanguage()
{
    // The filter was installed only by initialize(), and the application object may already be
    // gone.
    if (QCoreApplication::instance() && m_initialized)
        QCoreApplication::instance()->removeEventFilter(this);
}

AppLanguage *AppLanguage::instance()
{
    if (s_installed)
        return s_installed;
    static AppLanguage *made = new AppLanguage(QCoreApplication::instance());
    return made;
}

void AppLanguage::setInstance(AppLanguage *language)
{
    s_installed = language;
}

AppLanguage *AppLanguage::create(QQmlEngine *, QJSEngine *)
{
    AppLanguage *language = instance();
    // Without this the QML engine could take ownership of the shared object and delete it while
    // C++ code still uses it.
    QJSEngine::setObjectOwnership(language, QJSEngine::CppOwnership);
    return language;
}

const QList<AppLanguage::Language> &AppLanguage::supportedLanguages()
{
    static const QList<Language> languages{
        { u"tr"_s, u"Türkçe"_s },
        { u"en"_s, u"English"_s },
        { u"de"_s, u"Deutsch"_s },
        { u"fr"_s, u"Français"_s },
        { u"es"_s, u"Español"_s },
    };
    return languages;
}

QString AppLanguage::resolve(const std::optional<QString> &code, const QLocale &device)
{
    // A device set to de_AT gives "de"; one set to pt_BR gives "pt", which is unsupported and
    // becomes "en".
    const QString wanted = code ? *code : QLocale::languageToCode(device.language());
    return isSupported(wanted) ? wanted : u"en"_s;
}

void AppLanguage::setDeviceLocale(DeviceLocale deviceLocale)
{
    m_deviceLocale = std::move(deviceLocale);
}

void AppLanguage::initialize(PreferenceStore *preferences)
{
    if (m_initialized)
        return;
    m_initialized = true;
    m_preferences = preferences;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // The stored code is not checked here; resolve() turns an unsupported one into English when it
    // is used.
    m_choice = preferences ? preferences->string(QString::fromUtf16(kPreferenceKey)) : std::nullopt;
    notify();
}

void AppLanguage::select(std::optional<QString> code)
{
    if (code && !isSupported(*code))
        return;
    // Views are told before the choice is stored. Without a store, as before initialize(), the
    // choice lasts only in memory, and initialize() replaces it.
    m_choice = code;
    notify();
    if (!m_preferences)
        return;
    const QString key = QString::fromUtf16(kPreferenceKey);
    if (code)
        m_preferences->setString(key, *code);
    else
        m_preferences->remove(key);
}

void AppLanguage::selectCode(const QString &code)
{
    // select() would refuse an empty string as unsupported, so it becomes "no choice" here.
    select(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

QString AppLanguage::code() const
{
    return resolve(m_choice, m_deviceLocale());
}

QLocale AppLanguage::locale() const
{
    return QLocale(code());
}

QString AppLanguage::qyText(const QString &text) const
{
    const QString current = code();
    if (current == u"tr")
        return text;
    const auto &table = translationTable();
    const auto row = table.constFind(text);
    // A text without a row is shown in Turkish rather than left blank.
    if (row == table.constEnd())
        return text;
    return (*row)[columnOf(current)];
}

QString AppLanguage::qyGenre(const QString &genre) const
{
    // Two steps: genreNames() gives the text that qyText() then translates. An unknown genre goes
    // through under its own name.
    return qyText(genreNames().value(genre, genre));
}

void AppLanguage::didChangeLocales()
{
    if (!m_choice)
        notify();
}

bool AppLanguage::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too; the test on watched
    // keeps one locale change from notifying once per receiver.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
        didChangeLocales();
    return QObject::eventFilter(watched, event);
}

void AppLanguage::notify()
{
    // Raised before the signal so that bindings that run during changed() already read the new
    // number.
    ++m_revision;
    Q_EMIT changed();
}

QString qyText(const QString &text)
{
    return AppLanguage::instance()->qyText(text);
}

QString qyGenre(const QString &genre)
{
    return AppLanguage::instance()->qyGenre(genre);
}

} // namespace vexa
