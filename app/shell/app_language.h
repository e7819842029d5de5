#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace vexa {

class PreferenceStore;

// The viewer's interface language: a fixed choice or the device's language,
// resolved to one of the five supported languages. Interface thread only.
// Every change raises `revision` and emits changed() once; views bind their
// texts through Texts.qy(), which depends on `revision`, so every visible
// text follows at once without rebuilding a screen.
class AppLanguage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // The chosen code; empty while the device language is followed.
    Q_PROPERTY(QString choice READ choiceCode NOTIFY changed)
    Q_PROPERTY(QLocale locale READ locale NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    struct Language
    {
        QString code;
        QString name;
    };
    using DeviceLocale = std::function<QLocale()>;

    static constexpr char16_t kPreferenceKey[] = u"qy.language.v1";

    // No default constructor: QML then takes the shared object from create().
    explicit AppLanguage(QObject *parent);
    ~AppLanguage() override;

    // The shared object, created on first use unless one was installed.
    static AppLanguage *instance();
    // Installs the shared object; nullptr returns to the lazily made one.
    static void setInstance(AppLanguage *language);
    static AppLanguage *create(QQmlEngine *, QJSEngine *);

    static const QList<Language> &supportedLanguages();
    static QString resolve(const std::optional<QString> &code, const QLocale &device);

    // Tests hand in a device; the system locale otherwise.
    void setDeviceLocale(DeviceLocale deviceLocale);
    // Reads the stored choice once; later calls do nothing. The store must
    // outlive this object.
    void initialize(PreferenceStore *preferences);
    bool isInitialized() const { return m_initialized; }

    // An empty or unsupported code other than none is refused silently.
    void select(std::optional<QString> code);
    // From views: an empty code means "follow the device".
    Q_INVOKABLE void selectCode(const QString &code);

    std::optional<QString> choice() const { return m_choice; }
    QString choiceCode() const { return m_choice.value_or(QString()); }
    QString code() const;
    QLocale locale() const;
    int revision() const { return m_revision; }

    Q_INVOKABLE QString qyText(const QString &text) const;
    Q_INVOKABLE QString qyGenre(const QString &genre) const;

    // The device languages changed.
    void didChangeLocales();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify();

    std::optional<QString> m_choice;
    bool m_initialized = false;
    int m_revision = 0;
    DeviceLocale m_deviceLocale;
    PreferenceStore *m_preferences = nullptr;
};

// The shared language's translation of an exact Turkish interface text.
QString qyText(const QString &text);
// An English genre name in the interface language.
QString qyGenre(const QString &genre);

} // namespace vexa
