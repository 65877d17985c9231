#pragma once
// CallbackArray: a fixed list of at most 32 plain function pointers, for engine-wide events (the
// global callback lists) and the module start-up and shutdown lists. Registering appends; a full list
// refuses with an error and stays as it was; unregistering removes the first equal entry and closes
// the gap; invoking calls every entry in registration order.
//
// No allocation and no lock: lists are filled on the main thread during start-up and invoked on the
// thread their event happens on.
#include "Runtime/Core/Utilities/Logging.h"

template <class... Arguments>
class CallbackArray
{
public:
    typedef void (*Callback)(Arguments...);
    static constexpr int kMaxCallback = 32;

    bool Register(Callback callback)
    {
        if (m_Count == kMaxCallback)
        {
            ErrorString("Callback registration failed. Increase kMaxCallback.");
            return false;
        }
        m_Callbacks[m_Count++] = callback;
        return true;
    }

    void Unregister(Callback callback)
    {
        for (int i = 0; i < m_Count; ++i)
            if (m_Callbacks[i] == callback)
            {
                for (int j = i + 1; j < m_Count; ++j)
                    m_Callbacks[j - 1] = m_Callbacks[j];
                m_Callbacks[--m_Count] = nullptr;
                return;
            }
    }

    void Invoke(Arguments... arguments) const
    {
        for (int i = 0; i < m_Count; ++i)
            m_Callbacks[i](arguments...);
    }

    int GetCount() const { return m_Count; }
    void Clear() { *this = CallbackArray(); }

private:
    Callback m_Callbacks[kMaxCallback] = {};
    int m_Count = 0;
};
