#pragma once
// The two guards a scope needs: one that runs an action when the scope ends, however it ends
// (`auto freed = pond::onScopeExit([] { freeDataModule(); });`), and one that sets a variable for
// the scope and gives back the value it had (`pond::ScopedValue adding(data::addok, true);`), so
// that nested scopes leave it as the outer one set it.
#include <utility>

namespace pond {

template <class Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit()
    {
        if (armed_)
            action_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The scope did the action itself: it is not run again.
    void dismiss() { armed_ = false; }

private:
    Action action_;
    bool armed_ = true;
};

// The action runs when the returned object goes; it must not throw.
template <class Action>
[[nodiscard]] ScopeExit<Action> onScopeExit(Action action)
{
    return ScopeExit<Action>(std::move(action));
}

template <class T>
class [[nodiscard]] ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), previous_(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { variable_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T previous_;
};

} // namespace pond
