#pragma once

#include "parental/parental_controls.h"
#include "parental/parental_rows_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vexa {

// The parental settings: create or change the PIN, switch protection and
// the child view, and lock, allow or open for this session the sources,
// categories, series and items of the registered catalogue. Every change
// asks for the PIN first once the administrator window has closed; no error
// text of the protection reaches the viewer.
class ParentalControlsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(bool protectionEnabled READ protectionEnabled NOTIFY changed)
    Q_PROPERTY(bool childMode READ childMode NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY tabChanged)
    Q_PROPERTY(vexa::ParentalRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsReady)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    enum class Body {
        NoRecord, // create a PIN
        Locked, // open with the PIN
        Manage,
    };
    Q_ENUM(Body)

    static constexpr int kNoticeMs = 4000;

    explicit ParentalControlsScreenState(QObject *parent = nullptr);

    Body body() const;
    bool protectionEnabled() const { return m_controls && m_controls->enabled(); }
    bool childMode() const { return m_controls && m_controls->childMode(); }
    bool busy() const { return m_busy; }
    int tab() const { return m_tab; }
    void setTab(int tab);
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    ParentalRowsModel *rows() const { return m_rows; }
    bool empty() const { return m_ready && m_rows->rowCount() == 0; }
    QString notice() const { return m_notice; }

    Q_INVOKABLE void createPin();
    Q_INVOKABLE void unlock();
    Q_INVOKABLE void setProtection(bool enabled);
    Q_INVOKABLE void setChildView(bool childMode);
    Q_INVOKABLE void toggleLock(int row);
    Q_INVOKABLE void toggleAllowed(int row);
    Q_INVOKABLE void grantRow(int row);
    // Locks now; the boundary then takes every page above the first away.
    Q_INVOKABLE void lockNow();

Q_SIGNALS:
    void changed();
    void tabChanged();
    void rowsReady();
    void noticeChanged();

private:
    using Action = std::function<QCoro::Task<>()>;

    static QCoro::Task<> perform(QPointer<ParentalControlsScreenState> self, Action action);
    static QCoro::Task<> newPin(QPointer<ParentalControlsScreenState> self);
    static QCoro::Task<> askPin(QPointer<ParentalControlsScreenState> self);
    static QCoro::Task<> grantKey(QPointer<ParentalControlsScreenState> self, QString key);
    static QCoro::Task<> rebuild(QPointer<ParentalControlsScreenState> self, quint64 generation);
    void protectionChanged();
    void refreshRows();
    void setBusy(bool busy);
    void setNotice(const QString &notice);
    void run(Action action);

    QPointer<ParentalControls> m_controls;
    ParentalRowsModel *m_rows;
    bool m_busy = false;
    int m_tab = ParentalRowsModel::Categories;
    QString m_search;
    QString m_notice;
    bool m_ready = false;
    quint64 m_generation = 0;
    QTimer m_ticker;
    QTimer m_noticeTimer;
};

} // namespace vexa
