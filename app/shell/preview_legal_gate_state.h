#pragma once

#include "shell/vexa_legal_documents.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vexa {

class PreferenceStore;

// The legal acceptance gate in front of the home screen: loads the document
// sets, compares their version with the stored acceptance and asks the
// viewer until acceptance is on record. Refusing ends the program.
class PreviewLegalGateState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application frame")
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool accepted READ accepted NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool keyboardNavigation READ keyboardNavigation NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(bool acceptEnabled READ acceptEnabled NOTIFY changed)
    Q_PROPERTY(QString acceptLabel READ acceptLabel NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString introduction READ introduction CONSTANT)
    Q_PROPERTY(QString agreeNote READ agreeNote CONSTANT)
    Q_PROPERTY(QString refuseLabel READ refuseLabel CONSTANT)
    Q_PROPERTY(QVariantList documentButtons READ documentButtons CONSTANT)

public:
    static constexpr char16_t kAcceptanceKey[] = u"vexa_legal_acceptance_v1";
    static constexpr char16_t kLoadFailed[]
        = u"Yasal metinler açılamadı. Devam edilmedi; tekrar deneyin.";
    static constexpr char16_t kSaveFailed[] = u"Kabul kaydı kaydedilemedi. Tekrar deneyin.";

    // The six controls, in focus order.
    enum Control { Terms, Privacy, Copyright, CheckBox, Accept, Refuse };
    Q_ENUM(Control)

    struct Dependencies
    {
        PreferenceStore *preferences = nullptr;
        // Ends the program; the composition root stops the database first.
        std::function<void()> exit;
        // Runs each time acceptance is found on record.
        std::function<void()> onAccepted;
        // The current time; UTC is taken from it.
        std::function<QDateTime()> clock;
    };

    explicit PreviewLegalGateState(Dependencies dependencies, QObject *parent = nullptr);

    // Whether a stored record means the given version was accepted.
    static bool isAcceptance(const std::optional<QString> &record, const QString &version);
    // The arrow-key table: the control that gets focus, or -1 when the key is
    // not an arrow or no control has focus.
    static int nextFocus(int focused, int key);

    Q_INVOKABLE void load();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void toggleAgreed();
    Q_INVOKABLE void exit();
    // The view's arrow keys; sets keyboardNavigation when it moves focus.
    Q_INVOKABLE int navigate(int focused, int key);
    Q_INVOKABLE void openDocument(const QString &documentKey);

    bool loaded() const { return m_documents.has_value(); }
    bool accepted() const { return m_accepted; }
    bool agreed() const { return m_agreed; }
    bool saving() const { return m_saving; }
    bool keyboardNavigation() const { return m_keyboardNavigation; }
    QString error() const { return m_error; }
    QString versionLine() const;
    bool acceptEnabled() const { return m_agreed && !m_saving; }
    QString acceptLabel() const;
    QString checkLabel() const;
    QString heading() const;
    QString introduction() const;
    QString agreeNote() const;
    QString refuseLabel() const;
    QVariantList documentButtons() const;

Q_SIGNALS:
    void changed();
    void acceptedOnRecord();

private:
    void acceptanceFound();

    Dependencies m_dependencies;
    std::optional<VexaLegalDocuments> m_documents;
    bool m_accepted = false;
    bool m_agreed = false;
    bool m_saving = false;
    bool m_keyboardNavigation = false;
    QString m_error;
};

} // namespace vexa
