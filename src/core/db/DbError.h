#pragma once

#include <QString>
#include <stdexcept>

namespace lc::db {

// A failed database operation. message() is the database's own error text,
// the part that windows show after "...失败！原因："; sql() is the statement
// (with placeholders only, never bound values) for the developer.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& sql = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sql(sql)
    {
    }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }

private:
    QString m_message;
    QString m_sql;
};

} // namespace lc::db
