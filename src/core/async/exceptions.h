#pragma once

#include <QString>
#include <QVariant>
#include <exception>

// Every failure the program raises on purpose derives from CorvessaException and carries a
// human-readable message. Screens catch these and show the message as a toast.
class CorvessaException : public std::exception {
public:
    explicit CorvessaException(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const char *what() const noexcept override { return _utf8.constData(); }
    const QString &message() const { return _message; }

private:
    QString _message;
    QByteArray _utf8;
};

// Raised when a configuration value is missing or the configuration was never loaded.
class ConfigException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// Raised by the local store for a file it cannot open or a statement that fails.
class StorageException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// Raised by the secure store when the backend reports a real error (not "not found").
class SecureStoreException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// Raised by repositories: "Failed to <action>: <cause>".
class RepositoryException : public CorvessaException {
public:
    RepositoryException(const QString &action, const QString &cause)
        : CorvessaException(QStringLiteral("Failed to %1: %2").arg(action, cause)) {}
};

// Raised by work that stopped because another account was signed in while it waited: nothing
// of it may reach the new account's cache or screens.
class AccountChangedException : public CorvessaException {
public:
    AccountChangedException() : CorvessaException(QStringLiteral("The signed-in account changed")) {}
};

// Text of any exception caught by a generic handler, for log lines and toasts.
QString describeException(const std::exception_ptr &error);
