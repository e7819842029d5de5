#pragma once

#include <QString>

#include <exception>

namespace vexa {

// Base of every failure that reaches the viewer. The message is final: a
// screen shows it unchanged, so it is written in the program's own Turkish
// and never carries an address, a user name or a password.
class AppError : public std::exception
{
public:
    explicit AppError(QString message);

    const QString &message() const noexcept { return m_message; }
    // UTF-8 form of message(), alive as long as the error.
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Base of every cancellation, so callers can tell a cancel from a failure.
class CancelledError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace vexa
