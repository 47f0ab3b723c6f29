// Function tables filled from a slot list: a slot holds either a function of
// its own type, stored as it is, or a forwarder (a captureless lambda taking
// any arguments) called with the slot's arguments, its result converted to
// the slot's return type. Header only; used by the tables' fillers.
#pragma once

#include <type_traits>

// The function a slot of type R (*)(A...) holds when a forwarder fills it.
template <typename Slot, typename Forwarder>
struct SlotCall;
template <typename R, typename... A, typename Forwarder>
struct SlotCall<R (*)(A...), Forwarder> {
    static R Call(A... a) { return static_cast<R>(Forwarder{}(a...)); }
};

// A slot's value: a function as it is, a forwarder through SlotCall.
template <typename Slot, typename Target>
constexpr Slot SlotValue(Target target) {
    if constexpr (std::is_class_v<Target>)
        return &SlotCall<Slot, Target>::Call;
    else
        return target;
}
