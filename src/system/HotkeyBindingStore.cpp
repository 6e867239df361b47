/*
 * Converts the shortcut bindings between the in-memory map and the stored JSON value, and also
 * supplies the defaults and a one-time hands-free migration. fromJson walks the alternating
 * name/binding array through bindingFrom, configurationFrom and integerFrom, and rejects the whole
 * value at the first malformed part. load lays that result over defaults(). toJson writes the same
 * shape, one name followed by its binding object for each map entry, in action order.
 * migrateHandsFreeDefaultIfNeeded loads, may rewrite and save, then sets its flag.
 */
#include "system/HotkeyBindingStore.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace quorvel {

namespace {
// Every default binding has exactly one shortcut and starts enabled.
HotkeyBinding defaultBinding(HotkeyAction action, std::int64_t keyCode, std::uint64_t modifiers,
                             const char* displayName) {
    return HotkeyBinding{
        action, {HotkeyConfiguration{keyCode, modifiers, QString::fromUtf8(displayName)}}, true};
}

// JSON numbers arrive as doubles unless Qt kept them as exact integers; either way only whole
// numbers in range count as integers, as a strict decoder would have it.
std::optional<std::int64_t> integerFrom(const QJsonValue& value) {
    // Strings, booleans, null, arrays and objects stop here; only JSON numbers go on.
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    // Integers that Qt kept exact are taken as they are, without the checks on doubles below.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The bound is 2^63, the range of a 64-bit signed integer. Example: 1.5 is refused as not
    // whole, 1e19 is refused as out of range, and 3.0 becomes 3.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<HotkeyConfiguration> configurationFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto keyCode = integerFrom(object.value(QLatin1String("keyCode")));
    const auto modifiers = integerFrom(object.value(QLatin1String("modifiers")));
    const QJsonValue displayName = object.value(QLatin1String("displayName"));
    // A negative modifiers value is refused because modifiers are unsigned. keyCode may be
    // negative, since -1 marks a modifier-only shortcut.
    if (!keyCode || !modifiers || *modifiers < 0 || !displayName.isString())
        return std::nullopt;
    return HotkeyConfiguration{*keyCode, static_cast<std::uint64_t>(*modifiers), displayName.toString()};
}

std::optional<HotkeyBinding> bindingFrom(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue actionValue = object.value(QLatin1String("action"));
    const QJsonValue configsValue = object.value(QLatin1String("configs"));
    const QJsonValue enabledValue = object.value(QLatin1String("isEnabled"));
    if (!actionValue.isString() || !configsValue.isArray() || !enabledValue.isBool())
        return std::nullopt;
    // The binding's own action field must name a known action, but it is not checked against the
    // name in its pair.
    const auto action = hotkeyActionFromRawValue(actionValue.toString());
    if (!action)
        return std::nullopt;
    HotkeyBinding binding{*action, {}, enabledValue.toBool()};
    // An empty configs array is accepted. One bad configuration discards the whole binding, and
    // through fromJson the whole stored value.
    for (const QJsonValue& configValue : configsValue.toArray()) {
        const auto config = configurationFrom(configValue);
        if (!config)
            return std::nullopt;
        binding.configs.append(*config);
    }
    return binding;
}

QJsonValue modifiersJson(std::uint64_t modifiers) {
    // Values up to qint64's maximum are written as exact JSON integers; larger ones can only be
    // written as a double.
    if (modifiers <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        return QJsonValue(static_cast<qint64>(modifiers));
    return QJsonValue(static_cast<double>(modifiers));
}
} // namespace

HotkeyBindingStore HotkeyBindingStore::defaults() {
    using C = HotkeyConfiguration;
    HotkeyBindingStore store;
    // Key codes follow the key-name table: 49 is Space, 24 is "=", 9 is V and 53 is Escape.
    store.bindings[HotkeyAction::pushToTalk] =
        defaultBinding(HotkeyAction::pushToTalk, C::modifierOnlyKeyCode, C::optionFlag, "Option");
    store.bindings[HotkeyAction::handsFree] = defaultBinding(
        HotkeyAction::handsFree, 49, C::controlFlag | C::optionFlag, "Control + Option + Space");
    store.bindings[HotkeyAction::commandMode] =
        defaultBinding(HotkeyAction::commandMode, 24, C::optionFlag, "Option + =");
    store.bindings[HotkeyAction::pasteLastTranscript] = defaultBinding(
        HotkeyAction::pasteLastTranscript, 9, C::commandFlag | C::optionFlag, "Command + Option + V");
    store.bindings[HotkeyAction::cancel] = defaultBinding(HotkeyAction::cancel, 53, 0, "Escape");
    return store;
}

HotkeyConfiguration HotkeyBindingStore::earlierHandsFreeDefault() {
    return HotkeyConfiguration{49, HotkeyConfiguration::optionFlag, QStringLiteral("Option + Space")};
}

void HotkeyBindingStore::migrateHandsFreeDefaultIfNeeded(UserDefaults& userDefaults) {
    // Once the flag is set this returns at once, so a user who later picks Option + Space again
    // keeps it.
    if (userDefaults.boolValue(SettingsKeys::handsFreeDefaultMigrated))
        return;
    // Works on the loaded store. With nothing stored, hands-free already holds today's default, so
    // onEarlierDefault is false and nothing is saved.
    HotkeyBindingStore store = load(userDefaults);
    HotkeyBinding& binding = store.bindings[HotkeyAction::handsFree];
    const HotkeyBinding today = defaults().bindings.at(HotkeyAction::handsFree);
    const HotkeyConfiguration& wanted = today.configs.front();
    // Exact list equality: the earlier shortcut must be the only one, with the same modifier bits
    // and display name. An extra shortcut or a renamed one blocks the move.
    const bool onEarlierDefault = binding.configs == QList<HotkeyConfiguration>{earlierHandsFreeDefault()};
    // A binding the user switched off still counts: switching it on again must not clash.
    bool clashes = false;
    // Compares only the four matched modifier bits, so another binding on Control + Option + Space
    // that carries extra legacy bits still counts as a clash.
    for (const auto& [action, other] : store.bindings) {
        for (const HotkeyConfiguration& config : other.configs) {
            clashes = clashes || (action != HotkeyAction::handsFree && config.keyCode == wanted.keyCode &&
                                  config.requiredModifiers() == wanted.requiredModifiers());
        }
    }
    if (onEarlierDefault && !clashes) {
        // Only the shortcut list changes; the enabled flag stays as the user left it.
        binding.configs = today.configs;
        store.save(userDefaults);
    }
    // Set whether or not anything moved, so the check runs at most once.
    userDefaults.setValue(SettingsKeys::handsFreeDefaultMigrated, true);
}

HotkeyBindingStore HotkeyBindingStore::load(const UserDefaults& userDefaults) {
    // Starts from the defaults, so actions absent from the stored value keep their default
    // binding, and so do all actions when decoding fails.
    HotkeyBindingStore store = defaults();
    const std::optional<QByteArray> data = userDefaults.dataValue(SettingsKeys::hotkeyBindings);
    if (!data)
        return store;
    const std::optional<HotkeyBindingStore> stored = fromJson(*data);
    if (!stored)
        return store;
    for (const auto& [action, binding] : stored->bindings)
        store.bindings[action] = binding;
    return store;
}

void HotkeyBindingStore::save(UserDefaults& userDefaults) const {
    userDefaults.setValue(SettingsKeys::hotkeyBindings, toJson());
}

QByteArray HotkeyBindingStore::toJson() const {
    QJsonArray pairs;
    for (const auto& [action, binding] : bindings) {
        QJsonArray configs;
        for (const HotkeyConfiguration& config : binding.configs) {
            configs.append(QJsonObject{{QLatin1String("keyCode"), static_cast<qint64>(config.keyCode)},
                                       {QLatin1String("modifiers"), modifiersJson(config.modifiers)},
                                       {QLatin1String("displayName"), config.displayName}});
        }
        // The map key goes first as its own string, then the binding object. Its action field is
        // written from the binding as it stands, even where that differs from the key.
        pairs.append(hotkeyActionRawValue(action));
        pairs.append(QJsonObject{{QLatin1String("action"), hotkeyActionRawValue(binding.action)},
                                 {QLatin1String("configs"), configs},
                                 {QLatin1String("isEnabled"), binding.isEnabled}});
    }
    return QJsonDocument(QJsonObject{{QLatin1String("bindings"), pairs}}).toJson(QJsonDocument::Compact);
}

std::optional<HotkeyBindingStore> HotkeyBindingStore::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error, or a top-level value that is not an object, gives nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue pairsValue = document.object().value(QLatin1String("bindings"));
    if (!pairsValue.isArray())
        return std::nullopt;
    const QJsonArray pairs = pairsValue.toArray();
    // Each name needs a binding after it, so an odd count means one name has none.
    if (pairs.size() % 2 != 0)
        return std::nullopt;
    HotkeyBindingStore store;
    // Index i holds the name and i + 1 its binding; four elements give two pairs, at 0 and 2.
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        if (!pairs.at(i).isString())
            return std::nullopt;
        const auto action = hotkeyActionFromRawValue(pairs.at(i).toString());
        const auto binding = bindingFrom(pairs.at(i + 1));
        if (!action || !binding)
            return std::nullopt;
        // Assigning into the map lets a later pair for the same action replace an earlier one.
        store.bindings[*action] = *binding;
    }
    return store;
}

std::optional<HotkeyAction> HotkeyBindingStore::conflictingAction(std::int64_t keyCode,
                                                                  std::uint64_t modifiers,
                                                                  HotkeyAction excluding) const {
    for (const auto& [action, binding] : bindings) {
        // Disabled bindings and the action being edited never count as conflicts.
        if (action == excluding || !binding.isEnabled)
            continue;
        for (const HotkeyConfiguration& config : binding.configs) {
            // All 64 modifier bits must be equal here, so a shortcut carrying an extra legacy bit
            // is not treated as the same one.
            if (config.keyCode == keyCode && config.modifiers == modifiers)
                return action;
        }
    }
    return std::nullopt;
}

} // namespace quorvel
