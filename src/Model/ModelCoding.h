#pragma once

#include "ItemSource.h"
#include "SignalSource.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <optional>

/// JSON readers for the value types the model records share; strict like the json:: readers.
namespace ovra::coding {

SignalSource requireSignalSource(const QJsonObject& o, const QString& key);
ItemSource requireItemSource(const QJsonObject& o, const QString& key);
/// A list of strings; a missing or null list, or any non-string element, throws DecodeError.
QStringList requireStringList(const QJsonObject& o, const QString& key);
/// URLs travel as their absolute text.
std::optional<QUrl> optionalUrl(const QJsonObject& o, const QString& key);
/// The JSON array of `list`.
QJsonArray stringArray(const QStringList& list);

} // namespace ovra::coding
