#include "Runtime/IMGUI/GUIContent.h"

#include <cstring>

#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The managed GUIContent's fields, in this order behind the object header: text, image, tooltip.
template <class T> T* ReadField(System::Object* object, int index)
{
    T* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + zm::kObjectHeaderSize + index * sizeof(void*),
                sizeof(value));
    return value;
}

void CopyString(System::String* managed, std::u16string& out)
{
    if (managed == nullptr)
        out.clear();
    else
        out.assign(managed->Chars(), size_t(managed->Length()));
}
} // namespace

Texture* GUIContent::GetImage() const
{
    return image != 0 ? PPtr<Texture>(image).Dereference() : nullptr;
}

void ConvertManagedGUIContent(System::Object* managed, GUIContent& content)
{
    if (managed == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        content.text.clear();
        content.tooltip.clear();
        content.image = 0;
        return;
    }
    CopyString(ReadField<System::String>(managed, 0), content.text);
    CopyString(ReadField<System::String>(managed, 2), content.tooltip);
    System::Object* image = ReadField<System::Object>(managed, 1);
    const int32_t id = image != nullptr ? GetInstanceIDFromWrapper(image) : 0;
    content.image = id != 0 && PPtr<Texture>(id).Dereference() != nullptr ? id : 0;
}

GUIContent& ConvertManagedGUIContentToTemp(System::Object* managed)
{
    static GUIContent s_TempContent;
    ConvertManagedGUIContent(managed, s_TempContent);
    return s_TempContent;
}
