/*
 * Turns one list of managed classes and methods into a struct with one typed slot per row. A row's
 * kind decides the slot's type in three steps: the kind is pasted into an enumerator name, the
 * enumerator selects a CommonScriptingSlot specialisation, and the Type found there becomes the
 * member's type. The list macro stays defined after the struct, so other code can expand it again
 * with its own six-parameter macro and walk the same rows in the same order. Adding a row is
 * therefore enough to add a member, whereas a new kind also needs an enumerator and, unless its
 * slot holds a class, a specialisation.
 */
#pragma once
// The managed classes and methods the engine itself calls or compares with, looked up once by name
// when the scripting manager wakes and kept in one table, so that per-frame code never searches by
// name. One list drives the table's members, the lookups and their order (the order of the log lines
// for missing rows).
//
// Row kinds: a required class or method logs when missing ("Unable to find type [%s]%s.%s", "Unable to
// find method %s in [%s]%s.%s"), an optional one is silent; engine classes are searched in the first
// image only (ScriptingManager::FindEngineClass); EngineImage takes the image of the row's class and
// SingleArray the one-dimensional array class of the row's class. A missing row leaves its slot null.
//
// X(kind, member, assembly, namespace, class name, method name or nullptr)
#include "Runtime/Mono/ScriptingAPI.h"

// The list writes kinds without the kCommonRow prefix, and the member macro adds it, so each kind
// used in a row needs an enumerator spelled exactly kCommonRow plus that word; otherwise the
// struct does not compile. The enum is unscoped for two reasons the macro relies on: the pasted
// name needs no qualifier, and the value converts implicitly to the int parameter of
// CommonScriptingSlot.
enum CommonScriptingRowKind
{
    // Uses the unspecialised slot, a zm::ClassRecord pointer. Required and optional rows give the
    // same slot type, so the compiler cannot tell a caller which kind it is using, and a required
    // slot can also be null after the lookups. Every class row that names mscorlib.dll is of this
    // kind.
    kCommonRowClassRequired,
    // For classes the engine library may lack, such as animator or terrain. Code that compares a
    // class pointer with such a slot must rule out null first: when the slot was not filled and
    // the other pointer is null too, a plain equality test reports a match.
    kCommonRowClassOptional,
    // The row names its class itself and does not refer to a class row: disposable_Dispose names
    // System.IDisposable, which has no class slot at all. When a managed class is renamed, each
    // row naming it has to change; Camera, for example, appears in four rows, one for the class
    // and three for methods. The last column holds only the method's name, so a row cannot say
    // which of several overloads is meant.
    kCommonRowMethodRequired,
    // Chosen per method, not per class: in SendMouseEvents, SetMouseMoved is optional while
    // DoSendMouseEvents is required, so finding one says nothing about the other. The slot has the
    // same type as that of a required method, and a caller has to check it before invoking. The
    // one row from ZentuEngine.Networking.dll is of this kind.
    kCommonRowMethodOptional,
    // Used by one row, serializePrivateVariables. The row still fills in the assembly column
    // although the search is confined to one image, because every row must supply all six
    // arguments to whichever macro expands the list. The slot is an ordinary class pointer, so
    // users of the table see no difference from the other class kinds.
    kCommonRowEngineClassRequired,
    // The silent counterpart, used by the formerlySerializedAsAttribute row alone. As with the
    // other optional kinds, nothing in the log hints at a null slot, so the code that reads it has
    // to handle that case itself.
    kCommonRowEngineClassOptional,
    // The row names ZentuEngine.Object, just as the object row does, but keeps a different result:
    // object holds the class and engineImage the image that contains it. The two slots have
    // unrelated pointer types, so using one in place of the other fails to compile.
    kCommonRowEngineImage,
    // Describes the array of the named class, not the class. The singleArray and systemSingle rows
    // both name System.Single, yet the first slot stands for float[] and the second for float.
    // Both are zm::ClassRecord pointers, so mixing them up compiles and shows only as a wrong
    // comparison or a wrong type at run time.
    kCommonRowSingleArray,
};

// clang-format off
#define ZENTU_COMMON_SCRIPTING_ROWS(X) \
    X(ClassRequired, monoBehaviour, "ZentuEngine.dll", "ZentuEngine", "MonoBehaviour", nullptr) \
    X(ClassRequired, component, "ZentuEngine.dll", "ZentuEngine", "Component", nullptr) \
    X(ClassRequired, scriptableObject, "ZentuEngine.dll", "ZentuEngine", "ScriptableObject", nullptr) \
    X(ClassOptional, vector2, "ZentuEngine.dll", "ZentuEngine", "Vector2", nullptr) \
    X(ClassRequired, vector3, "ZentuEngine.dll", "ZentuEngine", "Vector3", nullptr) \
    X(ClassRequired, vector4, "ZentuEngine.dll", "ZentuEngine", "Vector4", nullptr) \
    X(ClassRequired, rect, "ZentuEngine.dll", "ZentuEngine", "Rect", nullptr) \
    X(ClassOptional, rectOffset, "ZentuEngine.dll", "ZentuEngine", "RectOffset", nullptr) \
    X(ClassRequired, quaternion, "ZentuEngine.dll", "ZentuEngine", "Quaternion", nullptr) \
    X(ClassRequired, matrix4x4, "ZentuEngine.dll", "ZentuEngine", "Matrix4x4", nullptr) \
    X(ClassRequired, bounds, "ZentuEngine.dll", "ZentuEngine", "Bounds", nullptr) \
    X(ClassRequired, resolution, "ZentuEngine.dll", "ZentuEngine", "Resolution", nullptr) \
    X(ClassRequired, particle, "ZentuEngine.dll", "ZentuEngine", "Particle", nullptr) \
    X(ClassRequired, color, "ZentuEngine.dll", "ZentuEngine", "Color", nullptr) \
    X(ClassOptional, color32, "ZentuEngine.dll", "ZentuEngine", "Color32", nullptr) \
    X(ClassRequired, sphericalHarmonicsL2, "ZentuEngine.dll", "ZentuEngine.Rendering", "SphericalHarmonicsL2", nullptr) \
    X(ClassOptional, raycastHit, "ZentuEngine.dll", "ZentuEngine", "RaycastHit", nullptr) \
    X(ClassOptional, raycastHit2D, "ZentuEngine.dll", "ZentuEngine", "RaycastHit2D", nullptr) \
    X(ClassOptional, animationState, "ZentuEngine.dll", "ZentuEngine", "AnimationState", nullptr) \
    X(ClassOptional, collider, "ZentuEngine.dll", "ZentuEngine", "Collider", nullptr) \
    X(ClassRequired, camera, "ZentuEngine.dll", "ZentuEngine", "Camera", nullptr) \
    X(ClassRequired, renderTexture, "ZentuEngine.dll", "ZentuEngine", "RenderTexture", nullptr) \
    X(ClassRequired, layerMask, "ZentuEngine.dll", "ZentuEngine", "LayerMask", nullptr) \
    X(ClassRequired, waitForSeconds, "ZentuEngine.dll", "ZentuEngine", "WaitForSeconds", nullptr) \
    X(ClassRequired, waitForFixedUpdate, "ZentuEngine.dll", "ZentuEngine", "WaitForFixedUpdate", nullptr) \
    X(ClassRequired, waitForEndOfFrame, "ZentuEngine.dll", "ZentuEngine", "WaitForEndOfFrame", nullptr) \
    X(ClassOptional, characterInfo, "ZentuEngine.dll", "ZentuEngine", "CharacterInfo", nullptr) \
    X(MethodOptional, font_InvokeTextureRebuilt_Internal, "ZentuEngine.dll", "ZentuEngine", "Font", "InvokeTextureRebuilt_Internal") \
    X(ClassOptional, www, "ZentuEngine.dll", "ZentuEngine", "WWW", nullptr) \
    X(ClassOptional, mesh, "ZentuEngine.dll", "ZentuEngine", "Mesh", nullptr) \
    X(ClassOptional, lod, "ZentuEngine.dll", "ZentuEngine", "LOD", nullptr) \
    X(ClassRequired, coroutine, "ZentuEngine.dll", "ZentuEngine", "Coroutine", nullptr) \
    X(ClassOptional, collision, "ZentuEngine.dll", "ZentuEngine", "Collision", nullptr) \
    X(ClassOptional, contactPoint, "ZentuEngine.dll", "ZentuEngine", "ContactPoint", nullptr) \
    X(ClassOptional, controllerColliderHit, "ZentuEngine.dll", "ZentuEngine", "ControllerColliderHit", nullptr) \
    X(ClassOptional, collision2D, "ZentuEngine.dll", "ZentuEngine", "Collision2D", nullptr) \
    X(ClassOptional, contactPoint2D, "ZentuEngine.dll", "ZentuEngine", "ContactPoint2D", nullptr) \
    X(ClassOptional, clothSphereColliderPair, "ZentuEngine.dll", "ZentuEngine", "ClothSphereColliderPair", nullptr) \
    X(ClassRequired, object, "ZentuEngine.dll", "ZentuEngine", "Object", nullptr) \
    X(ClassOptional, event, "ZentuEngine.dll", "ZentuEngine", "Event", nullptr) \
    X(ClassRequired, serializeField, "ZentuEngine.dll", "ZentuEngine", "SerializeField", nullptr) \
    X(EngineClassRequired, serializePrivateVariables, "ZentuEngine.dll", "ZentuEngine", "SerializePrivateVariables", nullptr) \
    X(EngineClassOptional, formerlySerializedAsAttribute, "ZentuEngine.dll", "ZentuEngine", "FormerlySerializedAsAttribute", nullptr) \
    X(EngineImage, engineImage, "ZentuEngine.dll", "ZentuEngine", "Object", nullptr) \
    X(ClassRequired, serializationCallbackReceiver, "ZentuEngine.dll", "ZentuEngine", "ISerializationCallbackReceiver", nullptr) \
    X(MethodRequired, serializationCallbackReceiver_OnBeforeSerialize, "ZentuEngine.dll", "ZentuEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize") \
    X(MethodRequired, serializationCallbackReceiver_OnAfterDeserialize, "ZentuEngine.dll", "ZentuEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize") \
    X(ClassOptional, rpc, "ZentuEngine.dll", "ZentuEngine", "RPC", nullptr) \
    X(ClassOptional, hostData, "ZentuEngine.dll", "ZentuEngine", "HostData", nullptr) \
    X(ClassOptional, bitStream, "ZentuEngine.dll", "ZentuEngine", "BitStream", nullptr) \
    X(ClassOptional, networkPlayer, "ZentuEngine.dll", "ZentuEngine", "NetworkPlayer", nullptr) \
    X(ClassOptional, networkViewID, "ZentuEngine.dll", "ZentuEngine", "NetworkViewID", nullptr) \
    X(ClassOptional, networkMessageInfo, "ZentuEngine.dll", "ZentuEngine", "NetworkMessageInfo", nullptr) \
    X(ClassOptional, guiStyle, "ZentuEngine.dll", "ZentuEngine", "GUIStyle", nullptr) \
    X(ClassOptional, textGenerator, "ZentuEngine.dll", "ZentuEngine", "TextGenerator", nullptr) \
    X(ClassRequired, animationCurve, "ZentuEngine.dll", "ZentuEngine", "AnimationCurve", nullptr) \
    X(ClassRequired, boneWeight, "ZentuEngine.dll", "ZentuEngine", "BoneWeight", nullptr) \
    X(ClassOptional, terrain, "ZentuEngine.dll", "ZentuEngine", "Terrain", nullptr) \
    X(ClassOptional, detailPrototype, "ZentuEngine.dll", "ZentuEngine", "DetailPrototype", nullptr) \
    X(ClassOptional, treePrototype, "ZentuEngine.dll", "ZentuEngine", "TreePrototype", nullptr) \
    X(ClassOptional, treeInstance, "ZentuEngine.dll", "ZentuEngine", "TreeInstance", nullptr) \
    X(ClassOptional, splatPrototype, "ZentuEngine.dll", "ZentuEngine", "SplatPrototype", nullptr) \
    X(ClassOptional, animationEvent, "ZentuEngine.dll", "ZentuEngine", "AnimationEvent", nullptr) \
    X(ClassRequired, assetBundleRequest, "ZentuEngine.dll", "ZentuEngine", "AssetBundleRequest", nullptr) \
    X(ClassRequired, asyncOperation, "ZentuEngine.dll", "ZentuEngine", "AsyncOperation", nullptr) \
    X(ClassRequired, resourceRequest, "ZentuEngine.dll", "ZentuEngine", "ResourceRequest", nullptr) \
    X(ClassRequired, assetBundleCreateRequest, "ZentuEngine.dll", "ZentuEngine", "AssetBundleCreateRequest", nullptr) \
    X(ClassRequired, cacheIndex, "ZentuEngine.dll", "ZentuEngine", "CacheIndex", nullptr) \
    X(ClassOptional, cachedFile, "ZentuEngine.dll", "ZentuEngine", "CachedFile", nullptr) \
    X(ClassRequired, keyframe, "ZentuEngine.dll", "ZentuEngine", "Keyframe", nullptr) \
    X(ClassOptional, event2, "ZentuEngine.dll", "ZentuEngine", "Event", nullptr) \
    X(ClassOptional, imageEffectOpaque, "ZentuEngine.dll", "ZentuEngine", "ImageEffectOpaque", nullptr) \
    X(ClassOptional, commandBuffer, "ZentuEngine.dll", "ZentuEngine.Rendering", "CommandBuffer", nullptr) \
    X(ClassOptional, graphicsDeviceType, "ZentuEngine.dll", "ZentuEngine.Rendering", "GraphicsDeviceType", nullptr) \
    X(ClassOptional, imageEffectTransformsToLDR, "ZentuEngine.dll", "ZentuEngine", "ImageEffectTransformsToLDR", nullptr) \
    X(ClassRequired, systemIEnumerator, "mscorlib.dll", "System.Collections", "IEnumerator", nullptr) \
    X(ClassRequired, systemObject, "mscorlib.dll", "System", "Object", nullptr) \
    X(ClassRequired, systemString, "mscorlib.dll", "System", "String", nullptr) \
    X(ClassRequired, systemInt32, "mscorlib.dll", "System", "Int32", nullptr) \
    X(ClassRequired, systemSingle, "mscorlib.dll", "System", "Single", nullptr) \
    X(ClassRequired, systemDouble, "mscorlib.dll", "System", "Double", nullptr) \
    X(ClassRequired, systemByte, "mscorlib.dll", "System", "Byte", nullptr) \
    X(ClassRequired, systemChar, "mscorlib.dll", "System", "Char", nullptr) \
    X(ClassRequired, systemIntPtr, "mscorlib.dll", "System", "IntPtr", nullptr) \
    X(ClassRequired, systemUInt16, "mscorlib.dll", "System", "UInt16", nullptr) \
    X(ClassRequired, systemUInt32, "mscorlib.dll", "System", "UInt32", nullptr) \
    X(ClassRequired, systemInt16, "mscorlib.dll", "System", "Int16", nullptr) \
    X(ClassRequired, systemInt64, "mscorlib.dll", "System", "Int64", nullptr) \
    X(ClassRequired, systemBoolean, "mscorlib.dll", "System", "Boolean", nullptr) \
    X(ClassRequired, systemMulticastDelegate, "mscorlib.dll", "System", "MulticastDelegate", nullptr) \
    X(ClassRequired, systemHashtable, "mscorlib.dll", "System.Collections", "Hashtable", nullptr) \
    X(ClassRequired, systemArrayList, "mscorlib.dll", "System.Collections", "ArrayList", nullptr) \
    X(ClassRequired, systemIList, "mscorlib.dll", "System.Collections", "IList", nullptr) \
    X(ClassRequired, systemIDictionary, "mscorlib.dll", "System.Collections", "IDictionary", nullptr) \
    X(ClassRequired, systemDateTime, "mscorlib.dll", "System", "DateTime", nullptr) \
    X(MethodRequired, attributeHelperEngine_GetRequiredComponents, "ZentuEngine.dll", "ZentuEngine", "AttributeHelperEngine", "GetRequiredComponents") \
    X(MethodRequired, attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, "ZentuEngine.dll", "ZentuEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion") \
    X(MethodRequired, setupCoroutine_InvokeMember, "ZentuEngine.dll", "ZentuEngine", "SetupCoroutine", "InvokeMember") \
    X(MethodRequired, setupCoroutine_InvokeStatic, "ZentuEngine.dll", "ZentuEngine", "SetupCoroutine", "InvokeStatic") \
    X(MethodRequired, attributeHelperEngine_CheckIsEditorScript, "ZentuEngine.dll", "ZentuEngine", "AttributeHelperEngine", "CheckIsEditorScript") \
    X(MethodRequired, stackTraceUtility_ExtractStackTrace, "ZentuEngine.dll", "ZentuEngine", "StackTraceUtility", "ExtractStackTrace") \
    X(MethodRequired, stackTraceUtility_ExtractStringFromExceptionInternal, "ZentuEngine.dll", "ZentuEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal") \
    X(MethodRequired, stackTraceUtility_PostprocessStacktrace, "ZentuEngine.dll", "ZentuEngine", "StackTraceUtility", "PostprocessStacktrace") \
    X(MethodRequired, enumerator_MoveNext, "mscorlib.dll", "System.Collections", "IEnumerator", "MoveNext") \
    X(MethodRequired, application_CallLogCallback, "ZentuEngine.dll", "ZentuEngine", "Application", "CallLogCallback") \
    X(MethodRequired, enumerator_get_Current, "mscorlib.dll", "System.Collections", "IEnumerator", "get_Current") \
    X(MethodRequired, disposable_Dispose, "mscorlib.dll", "System", "IDisposable", "Dispose") \
    X(MethodOptional, guiUtility_BeginGUI, "ZentuEngine.dll", "ZentuEngine", "GUIUtility", "BeginGUI") \
    X(MethodOptional, guiUtility_EndGUI, "ZentuEngine.dll", "ZentuEngine", "GUIUtility", "EndGUI") \
    X(MethodOptional, gui_CallWindowDelegate, "ZentuEngine.dll", "ZentuEngine", "GUI", "CallWindowDelegate") \
    X(MethodOptional, event_Internal_MakeMasterEventCurrent, "ZentuEngine.dll", "ZentuEngine", "Event", "Internal_MakeMasterEventCurrent") \
    X(MethodOptional, sendMouseEvents_SetMouseMoved, "ZentuEngine.dll", "ZentuEngine", "SendMouseEvents", "SetMouseMoved") \
    X(MethodRequired, sendMouseEvents_DoSendMouseEvents, "ZentuEngine.dll", "ZentuEngine", "SendMouseEvents", "DoSendMouseEvents") \
    X(MethodRequired, stackTraceUtility_SetProjectFolder, "ZentuEngine.dll", "ZentuEngine", "StackTraceUtility", "SetProjectFolder") \
    X(ClassRequired, systemEnum, "mscorlib.dll", "System", "Enum", nullptr) \
    X(SingleArray, singleArray, "mscorlib.dll", "System", "Single", nullptr) \
    X(ClassRequired, assemblyIsEditorAssembly, "ZentuEngine.dll", "ZentuEngine", "AssemblyIsEditorAssembly", nullptr) \
    X(ClassRequired, gradient, "ZentuEngine.dll", "ZentuEngine", "Gradient", nullptr) \
    X(ClassRequired, gradientColorKey, "ZentuEngine.dll", "ZentuEngine", "GradientColorKey", nullptr) \
    X(ClassRequired, gradientAlphaKey, "ZentuEngine.dll", "ZentuEngine", "GradientAlphaKey", nullptr) \
    X(ClassOptional, proceduralPropertyDescription, "ZentuEngine.dll", "ZentuEngine", "ProceduralPropertyDescription", nullptr) \
    X(ClassOptional, animator, "ZentuEngine.dll", "ZentuEngine", "Animator", nullptr) \
    X(ClassOptional, animatorStateInfo, "ZentuEngine.dll", "ZentuEngine", "AnimatorStateInfo", nullptr) \
    X(ClassOptional, animatorTransitionInfo, "ZentuEngine.dll", "ZentuEngine", "AnimatorTransitionInfo", nullptr) \
    X(ClassOptional, animatorClipInfo, "ZentuEngine.dll", "ZentuEngine", "AnimatorClipInfo", nullptr) \
    X(ClassOptional, skeletonBone, "ZentuEngine.dll", "ZentuEngine", "SkeletonBone", nullptr) \
    X(ClassOptional, humanBone, "ZentuEngine.dll", "ZentuEngine", "HumanBone", nullptr) \
    X(ClassRequired, sharedBetweenAnimatorsAttribute, "ZentuEngine.dll", "ZentuEngine", "SharedBetweenAnimatorsAttribute", nullptr) \
    X(ClassRequired, stateMachineBehaviour, "ZentuEngine.dll", "ZentuEngine", "StateMachineBehaviour", nullptr) \
    X(ClassOptional, uiVertex, "ZentuEngine.dll", "ZentuEngine", "UIVertex", nullptr) \
    X(ClassOptional, uiCharInfo, "ZentuEngine.dll", "ZentuEngine", "UICharInfo", nullptr) \
    X(ClassOptional, uiLineInfo, "ZentuEngine.dll", "ZentuEngine", "UILineInfo", nullptr) \
    X(MethodOptional, networkIdentity_ZNetStaticUpdate, "ZentuEngine.Networking.dll", "ZentuEngine.Networking", "NetworkIdentity", "ZNetStaticUpdate") \
    X(ClassRequired, gameCenterPlatform, "ZentuEngine.dll", "ZentuEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr) \
    X(ClassRequired, gcAchievementData, "ZentuEngine.dll", "ZentuEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr) \
    X(ClassRequired, gcAchievementDescriptionData, "ZentuEngine.dll", "ZentuEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr) \
    X(ClassRequired, gcScoreData, "ZentuEngine.dll", "ZentuEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr) \
    X(ClassRequired, gcUserProfileData, "ZentuEngine.dll", "ZentuEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr) \
    X(ClassOptional, webCamDevice, "ZentuEngine.dll", "ZentuEngine", "WebCamDevice", nullptr) \
    X(ClassRequired, display, "ZentuEngine.dll", "ZentuEngine", "Display", nullptr) \
    X(MethodRequired, display_RecreateDisplayList, "ZentuEngine.dll", "ZentuEngine", "Display", "RecreateDisplayList") \
    X(MethodRequired, display_FireDisplaysUpdated, "ZentuEngine.dll", "ZentuEngine", "Display", "FireDisplaysUpdated") \
    X(MethodRequired, camera_FireOnPreCull, "ZentuEngine.dll", "ZentuEngine", "Camera", "FireOnPreCull") \
    X(MethodRequired, camera_FireOnPreRender, "ZentuEngine.dll", "ZentuEngine", "Camera", "FireOnPreRender") \
    X(MethodRequired, camera_FireOnPostRender, "ZentuEngine.dll", "ZentuEngine", "Camera", "FireOnPostRender") \
    X(MethodRequired, cullingGroup_SendEvents, "ZentuEngine.dll", "ZentuEngine", "CullingGroup", "SendEvents") \
    X(ClassOptional, bannerView, "ZentuEngine.dll", "ZentuEngine.iOS", "ADBannerView", nullptr) \
    X(ClassOptional, interstitialAd, "ZentuEngine.dll", "ZentuEngine.iOS", "ADInterstitialAd", nullptr) \
    X(MethodOptional, bannerView_FireBannerWasClicked, "ZentuEngine.dll", "ZentuEngine.iOS", "ADBannerView", "FireBannerWasClicked") \
    X(MethodOptional, bannerView_FireBannerWasLoaded, "ZentuEngine.dll", "ZentuEngine.iOS", "ADBannerView", "FireBannerWasLoaded") \
    X(MethodOptional, bannerView_FireBannerFailedToLoad, "ZentuEngine.dll", "ZentuEngine.iOS", "ADBannerView", "FireBannerFailedToLoad") \
    X(MethodOptional, interstitialAd_FireInterstitialWasLoaded, "ZentuEngine.dll", "ZentuEngine.iOS", "ADInterstitialAd", "FireInterstitialWasLoaded") \
    X(ClassOptional, playable, "ZentuEngine.dll", "ZentuEngine.Experimental.Director", "Playable", nullptr) \
    X(ClassOptional, animatorControllerPlayable, "ZentuEngine.dll", "ZentuEngine.Experimental.Director", "AnimatorControllerPlayable", nullptr) \
    X(ClassOptional, frameData, "ZentuEngine.dll", "ZentuEngine.Experimental.Director", "FrameData", nullptr) \
    X(ClassOptional, localNotification, "ZentuEngine.dll", "ZentuEngine.iOS", "LocalNotification", nullptr) \
    X(ClassOptional, remoteNotification, "ZentuEngine.dll", "ZentuEngine.iOS", "RemoteNotification", nullptr) \
    X(ClassOptional, onDemandResourcesRequest, "ZentuEngine.dll", "ZentuEngine.iOS", "OnDemandResourcesRequest", nullptr) \
    X(ClassRequired, reflectionProbeBlendInfo, "ZentuEngine.dll", "ZentuEngine.Rendering", "ReflectionProbeBlendInfo", nullptr) \
    X(ClassOptional, navMeshTriangulation, "ZentuEngine.dll", "ZentuEngine", "NavMeshTriangulation", nullptr)
// clang-format on

template <int Kind>
struct CommonScriptingSlot
{
    using Type = zm::ClassRecord*;
};
// The primary template gives a class pointer for any int, so a kind that holds something else must
// be specialised, as here. Leaving one out is not reported at this point: the member would quietly
// become a zm::ClassRecord pointer. The specialisations also have to stand before the struct
// below, since its members instantiate the template and a kind cannot be specialised after its
// first implicit instantiation.
template <>
struct CommonScriptingSlot<kCommonRowMethodRequired>
{
    using Type = ScriptingMethodRef;
};
// Full specialisations match one value each, so the optional kind needs its own, although its Type
// equals that of the required one. If the method slot type ever changes, both have to change
// together; otherwise switching a row between required and optional would also change the type its
// callers see.
template <>
struct CommonScriptingSlot<kCommonRowMethodOptional>
{
    using Type = ScriptingMethodRef;
};
// The only slot that is neither a class nor a method. The single row of this kind yields the
// member zm::ImageRecord* engineImage.
template <>
struct CommonScriptingSlot<kCommonRowEngineImage>
{
    using Type = zm::ImageRecord*;
};

// Member order follows row order, so inserting or moving a row shifts the offsets of the members
// after it, and all code compiled against this header has to be rebuilt together. The class and
// image slots are plain pointers: copying the table copies the addresses, and destroying it
// releases none of the records. Two rows may name the same class: event and event2 both name
// ZentuEngine.Event and get separate slots, so a change to that name must be made in both.
struct CommonScriptingClasses
{
// Uses only the kind and the member name; the four text columns are accepted and dropped here, as
// they matter only to a lookup. For example, X(ClassRequired, camera, ...) becomes
// CommonScriptingSlot<kCommonRowClassRequired>::Type camera{}; which is zm::ClassRecord* camera{};
// while the display_RecreateDisplayList row becomes a ScriptingMethodRef. The empty braces
// value-initialise each slot, so class and image pointers are null in a new table even before any
// lookup has run.
#define ZENTU_COMMON_SCRIPTING_MEMBER(kind, member, assembly, namespaze, className, methodName) \
    CommonScriptingSlot<kCommonRow##kind>::Type member{};
    // Declares every member in one expansion. Member names must be unique across the whole list,
    // whatever the kind, because a repeated one is a redeclaration error. Each row but the last
    // ends in a backslash, which joins the lines before comments are removed; a line comment
    // placed between rows would therefore swallow all rows after it, so use block comments there.
    // The helper macro is undefined straight afterwards to keep it out of the files that include
    // this header.
    ZENTU_COMMON_SCRIPTING_ROWS(ZENTU_COMMON_SCRIPTING_MEMBER)
#undef ZENTU_COMMON_SCRIPTING_MEMBER
};
