/*
 * Describes record types at run time, so that code holding only a Record reference can read and
 * write its members. The function templates at the end each turn a member pointer into a
 * description whose lambdas cast the Record down to the concrete type and reach that member. An
 * EntityDescription gathers these descriptions with a factory for new records, and a Schema lists
 * the entities. The casts are unchecked, so a lambda must only be given a record of the type it
 * was built for.
 */
#pragma once

#include "store/externalbytes.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace tomekeeper {

class Record;
struct EntityDescription;

enum class FieldType { Uuid, Text, Integer, Boolean, Timestamp, Bytes };

// One stored value of a record type. Values travel as QVariant: an invalid QVariant is an absent
// optional, so an absent text and an empty text stay apart.
struct FieldDescription {
    QString name;
    FieldType type = FieldType::Text;
    bool optional = false;
    // True for ExternalBytes members, which are reached through externalBytes; externalField()
    // leaves get and set empty, so test this before calling them.
    bool external = false;
    std::function<QVariant(const Record &)> get;
    std::function<void(Record &, const QVariant &)> set;
    std::function<ExternalBytes &(Record &)> externalBytes;
};

// The owning side of a relationship: a list of dependents deleted with their owner.
struct ToManyDescription {
    QString name;
    std::function<std::vector<Record *>(const Record &)> children;
    std::function<void(Record &, Record *)> append;
    std::function<void(Record &, Record *)> remove;
    std::function<void(Record &)> clear;
};

// The dependent side: a reference to the owner, whose list the context keeps in step.
struct ToOneDescription {
    QString name;
    std::function<const EntityDescription &()> target;
    QString inverse;
    std::function<Record *(const Record &)> get;
    // Writes the pointer alone and leaves the owner's list as it is, so the caller must update the
    // inverse as well.
    std::function<void(Record &, Record *)> setRaw;
};

struct EntityDescription {
    QString name;
    std::function<std::unique_ptr<Record>()> create;
    std::vector<FieldDescription> fields;
    std::vector<ToOneDescription> toOnes;
    std::vector<ToManyDescription> toManys;

    // Change tracking numbers the properties: fields first, then to-one relationships.
    int propertyCount() const { return int(fields.size() + toOnes.size()); }
    // To-one numbers follow the fields: with 4 fields, to-one index 1 is property 5.
    int toOneProperty(int toOneIndex) const { return int(fields.size()) + toOneIndex; }
    int toManyIndex(const QString &name) const;
};

struct Schema {
    QString version;
    // Held without ownership, so the descriptions must outlive the schema.
    std::vector<const EntityDescription *> entities;
};

namespace detail {

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
};

template <class V> constexpr FieldType fieldTypeOf()
{
    // Types must match exactly: an int member fails the assertion below and does not compile,
    // while qint64 is taken as Integer.
    if constexpr (std::is_same_v<V, QUuid>)
        return FieldType::Uuid;
    else if constexpr (std::is_same_v<V, QString>)
        return FieldType::Text;
    else if constexpr (std::is_same_v<V, qint64>)
        return FieldType::Integer;
    else if constexpr (std::is_same_v<V, bool>)
        return FieldType::Boolean;
    else if constexpr (std::is_same_v<V, QDateTime>)
        return FieldType::Timestamp;
    else
        static_assert(std::is_same_v<V, QByteArray>, "unsupported stored type");
    return FieldType::Bytes;
}

} // namespace detail

// Describes a stored field from a member pointer; used inside the record type, which may name its privates.
template <class R, class M> FieldDescription storedField(QString name, M R::*member)
{
    FieldDescription field;
    field.name = std::move(name);
    if constexpr (detail::IsOptional<M>::value) {
        using V = typename M::value_type;
        field.type = detail::fieldTypeOf<V>();
        field.optional = true;
        field.get = [member](const Record &r) {
            const M &value = static_cast<const R &>(r).*member;
            return value ? QVariant::fromValue(*value) : QVariant();
        };
        // An invalid variant empties the optional, while a valid one holding an empty text still
        // sets a value.
        field.set = [member](Record &r, const QVariant &v) {
            static_cast<R &>(r).*member = v.isValid() ? M(v.value<V>()) : M();
        };
    } else {
        field.type = detail::fieldTypeOf<M>();
        field.get = [member](const Record &r) { return QVariant::fromValue(static_cast<const R &>(r).*member); };
        // There is no absent state here, so an invalid variant stores the type's default, such as
        // 0 for qint64.
        field.set = [member](Record &r, const QVariant &v) { static_cast<R &>(r).*member = v.value<M>(); };
    }
    return field;
}

template <class R> FieldDescription externalField(QString name, ExternalBytes R::*member)
{
    FieldDescription field;
    field.name = std::move(name);
    field.type = FieldType::Bytes;
    field.optional = true;
    field.external = true;
    field.externalBytes = [member](Record &r) -> ExternalBytes & { return static_cast<R &>(r).*member; };
    return field;
}

template <class R, class Child> ToManyDescription toManyRelationship(QString name, std::vector<Child *> R::*member)
{
    ToManyDescription rel;
    rel.name = std::move(name);
    // Returns a copy of the list, so a caller can remove children from the record while walking
    // the result.
    rel.children = [member](const Record &r) {
        const auto &list = static_cast<const R &>(r).*member;
        return std::vector<Record *>(list.begin(), list.end());
    };
    rel.append = [member](Record &r, Record *child) {
        (static_cast<R &>(r).*member).push_back(static_cast<Child *>(child));
    };
    rel.remove = [member](Record &r, Record *child) {
        auto &list = static_cast<R &>(r).*member;
        // Erases every entry equal to child, and does nothing when there is none.
        std::erase(list, static_cast<Child *>(child));
    };
    rel.clear = [member](Record &r) { (static_cast<R &>(r).*member).clear(); };
    return rel;
}

template <class R, class Target> ToOneDescription toOneRelationship(QString name, Target *R::*member, QString inverse)
{
    ToOneDescription rel;
    rel.name = std::move(name);
    // Target's description is asked for only when this is called, so two types that refer to each
    // other can be described without either needing the other finished first.
    rel.target = []() -> const EntityDescription & { return Target::entityDescription(); };
    rel.inverse = std::move(inverse);
    rel.get = [member](const Record &r) -> Record * { return static_cast<const R &>(r).*member; };
    rel.setRaw = [member](Record &r, Record *target) { static_cast<R &>(r).*member = static_cast<Target *>(target); };
    return rel;
}

} // namespace tomekeeper
