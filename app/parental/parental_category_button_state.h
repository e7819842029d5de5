#pragma once

#include "parental/parental_lock_button_state.h"

#include <QStringList>

namespace vexa {

// The lock button of a category of one kind: locks the category in every
// source that has it. Shown only when registered items carry the category.
class ParentalCategoryButtonState : public ParentalLockButtonState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    // "live", "movie" or "series".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY categoryChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY keysChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY keysChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY keysChanged)

public:
    explicit ParentalCategoryButtonState(QObject *parent = nullptr);

    QString category() const { return m_category; }
    void setCategory(const QString &category);
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QStringList keys() const { return m_keys; }
    bool shown() const { return !m_keys.isEmpty(); }
    // Every key of the category is denied.
    bool locked() const;
    QString toolTip() const;

Q_SIGNALS:
    void categoryChanged();
    void keysChanged();

protected:
    QCoro::Task<> storeLock(ParentalControls &controls) override;
    void protectionChanged() override;

private:
    static QCoro::Task<> refresh(QPointer<ParentalCategoryButtonState> self, quint64 generation);

    QString m_category;
    QString m_kind;
    QStringList m_keys;
    quint64 m_generation = 0;
};

} // namespace vexa
