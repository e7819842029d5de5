#pragma once

#include "core/json.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace vexa {

// The e-mail addresses the display replacements put into the base set's
// texts. Configuration: the shipped defaults are set in one place.
struct LegalContacts
{
    QString product;
    QString formerSupport;
    QString olderContact;

    static LegalContacts configured();
};

// The two legal document sets shipped with the program: the base set and the
// site set, whose entries win. Base-set texts get the display replacements;
// site-set texts are shown exactly as stored.
class VexaLegalDocuments
{
public:
    static constexpr char16_t kBaseFile[] = u"vexa-legal.json";
    static constexpr char16_t kSiteFile[] = u"qy-site-information-free.json";

    // Folder of the two files; the module's assets unless tests change it.
    static QString assetFolder();
    static void setAssetFolder(const QString &folder);

    // Reads and decodes both sets; a missing file, invalid JSON or a value
    // that is not an object fails with an AppError.
    static VexaLegalDocuments load();
    static VexaLegalDocuments fromJson(
        Json base, Json site, LegalContacts contacts = LegalContacts::configured());

    // The base set's text after the display replacements.
    static QString displayText(QString text, const LegalContacts &contacts);

    QString version() const;
    QString date() const;
    bool hasDocument(const QString &key) const;
    QString title(const QString &key) const;
    QString text(const QString &key) const;
    std::optional<QString> url(const QString &key) const;

private:
    const Json *siteDocument(const QString &key) const;
    const Json *baseDocument(const QString &key) const;
    QString headerField(const char *field) const;

    Json m_base = Json::object();
    Json m_site = Json::object();
    LegalContacts m_contacts;
};

// Shows one document in a reader dialog; completes when it closes. A load
// failure fails the call and shows nothing.
QCoro::Task<> showVexaLegalDocument(QString documentKey);
// Shows the legal menu; completes when it closes.
QCoro::Task<> showVexaLegalMenu();

// The legal dialogs as views reach them.
class VexaLegal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit VexaLegal(QObject *parent);
    static VexaLegal *create(QQmlEngine *, QJSEngine *);

    // Entries of the legal menu: document key and label, in order.
    Q_INVOKABLE QVariantList menuEntries() const;
    Q_INVOKABLE QString menuTitle() const;
    Q_INVOKABLE QCoro::QmlTask showDocument(const QString &documentKey);
    Q_INVOKABLE QCoro::QmlTask showMenu();
};

// What the legal reader shows and how its reading area answers keys.
class VexaLegalReaderState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showVexaLegalDocument")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    enum class ReadingAction {
        Ignore, // not handled
        Consume, // handled, nothing happens
        FocusClose,
        Scroll, // scroll to scrollTarget()
    };
    Q_ENUM(ReadingAction)

    static constexpr qreal kStep = 160;

    VexaLegalReaderState(
        const VexaLegalDocuments &documents, const QString &documentKey, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString text() const { return m_text; }
    QString hint() const;

    // A key on the reading area at scroll position y of maxY; maxY below 0
    // means the area has no scroll position yet.
    Q_INVOKABLE vexa::VexaLegalReaderState::ReadingAction readingAction(
        int key, qreal y, qreal maxY) const;
    Q_INVOKABLE qreal scrollTarget(int key, qreal y, qreal maxY) const;

private:
    QString m_title;
    QString m_subtitle;
    QString m_text;
};

} // namespace vexa
