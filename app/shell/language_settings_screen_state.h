#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vexa {

class AppLanguage;

// The options of the language screen: automatic, then the five languages.
// Keeps nothing of its own; it shows the shared AppLanguage and follows its
// changes.
class LanguageSettingsScreenState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY textsChanged)
    Q_PROPERTY(QString note READ note NOTIFY textsChanged)
    Q_PROPERTY(int markedRow READ markedRow NOTIFY textsChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole, LabelRole, MarkedRole };

    explicit LanguageSettingsScreenState(QObject *parent = nullptr);
    LanguageSettingsScreenState(AppLanguage *language, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const;
    QString heading() const;
    QString note() const;
    int markedRow() const;

    // Applies the option of that row.
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void textsChanged();

private:
    QString valueOf(int row) const;
    void languageChanged();

    QPointer<AppLanguage> m_language;
};

} // namespace vexa
