#pragma once

#include <QtGlobal>
#include <typeinfo>

namespace ovra {

/// The one instance of T that the application's composition root built, for the callers that
/// reach a service through `T::shared()` instead of being handed it. Nothing is built here: a
/// use before the root installed its instance is a programming error and stops the process.
template <typename T> class SharedInstance
{
public:
    static T& get()
    {
        if (!s_instance)
            qFatal("%s used before the application built it", typeid(T).name());
        return *s_instance;
    }
    static bool isInstalled() { return s_instance != nullptr; }

    /// Installs `instance` for the life of the scope, then restores what was there before.
    class Scope
    {
    public:
        explicit Scope(T& instance) : m_previous(s_instance) { s_instance = &instance; }
        ~Scope() { s_instance = m_previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        T* m_previous;
    };

private:
    static inline T* s_instance = nullptr;
};

} // namespace ovra
