/*
 * Parses the JSON body of a search answer into matches whose fields follow the caller's keywords.
 * Each keyword is translated to its tag key once, then looked up in every object of the array. One
 * malformed entry fails the whole answer instead of giving a partial list.
 */
#include "VLDicomJsonMatches.h"

#include <dcmtk/dcmdata/dctag.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <cstdio>

namespace {

std::string valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toStdString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 512.0 becomes "512" and 0.5 stays "0.5". The bound keeps the cast well inside long long;
        // larger numbers are written with up to 17 digits.
        if (std::floor(number) == number && std::fabs(number) < 1e15)
            return std::to_string(static_cast<long long>(number));
        return QString::number(number, 'g', 17).toStdString();
    }
    if (value.isObject()) // a person name: its alphabetic form
        return value.toObject().value("Alphabetic").toString().toStdString();
    return {};
}

std::string attributeText(const QJsonValue &attribute)
{
    // A missing attribute turns into an empty array here, and so into empty text.
    const QJsonArray values = attribute.toObject().value("Value").toArray();
    std::string text;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // ["CT","MR"] gives "CT\MR". A null between two values still gets its separator, so later
        // values keep their position.
        if (i > 0)
            text += '\\';
        text += valueText(values.at(i));
    }
    return text;
}

} // namespace

std::string VLDicomJsonMatches::tagKey(const std::string &keyword)
{
    DcmTag tag;
    if (DcmTag::findTagFromName(keyword.c_str(), tag).bad())
        return {};
    // Eight hex digits and the terminating zero.
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", unsigned(tag.getGroup()), unsigned(tag.getElement()));
    return key;
}

VLResult<std::vector<VLPacsMatch>> VLDicomJsonMatches::parse(const QByteArray &json,
                                                             const std::vector<std::string> &keywords)
{
    std::vector<VLPacsMatch> matches;
    if (json.trimmed().isEmpty()) // 204 No Content: nothing matched
        return matches;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return VLFailure{"the archive's answer is not JSON: " + error.errorString().toStdString()};
    if (!document.isArray())
        return VLFailure{"the archive's answer is not a list of matches"};
    // Kept parallel to keywords: index i means the same attribute in both.
    std::vector<QString> keys;
    for (const std::string &keyword : keywords)
        keys.push_back(QString::fromStdString(tagKey(keyword)));
    for (const QJsonValue &entry : document.array()) {
        if (!entry.isObject())
            return VLFailure{"the archive's answer holds a match that is not an object"};
        const QJsonObject object = entry.toObject();
        VLPacsMatch match;
        for (size_t i = 0; i < keywords.size(); ++i)
            match.fields.emplace_back(keywords[i], keys[i].isEmpty() ? std::string() : attributeText(object.value(keys[i])));
        matches.push_back(std::move(match));
    }
    return matches;
}
