#pragma once
// One shader text that uses every construct of the description language: the parser tests parse it
// whole, and the shader-text fuzz target starts its mutations from it.
inline constexpr char kRepresentativeShader[] = R"SEED(Shader "Fuzz/Seed" {
Properties {
  [HDR] _Color ("Color", Color) = (1, 1, 1, 1)
  [NoScaleOffset] _MainTex ("Base (RGB)", 2D) = "white" { TexGen SphereMap }
  _Cutoff ("Cutoff", Range (0, 1)) = 0.5
  _Vec ("Vec", Float) = (1, 2, 3)
}
Category {
  Tags { "Queue"="Transparent+1" "RenderType"="Transparent" }
  Blend SrcAlpha OneMinusSrcAlpha, One Zero
  SubShader {
    LOD 200
    Pass {
      Name "Base"
      Tags { "LightMode"="ForwardBase" }
      ZTest [_ZTest] Cull Back ColorMask RGB ZWrite Off
      Stencil { Ref 2 Comp Always Pass Replace ZFailBack Keep }
      Fog { Mode Exp2 Color (0.1, 0.2, 0.3) }
      Material { Diffuse [_Color] Shininess 0.5 }
      BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
      Program "vp" {
        SubProgram "gles3 " {
          Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
          Bind "vertex" Vertex
          "!!GLES3
#ifdef VERTEX
void main() {}
#endif"
          Vector 0 [_Color]
          Matrix 4 [_Object2World] 3
          ConstBuffer "Globals" 64
          VectorInt 16 [_Count] 2
          BindCB "Globals" 0
          SetTexture 0 [_MainTex] 2D 0
        }
        SubProgram "gles " { "!!GLES" }
      }
      Program "fp" { SubProgram { "!!GLES3 fragment" } }
      SetTexture [_MainTex] { combine texture * primary double, texture alpha * previous alpha }
      SetTexture [_Second] { ConstantColor (1,0,0,1) combine previous lerp(texture) constant Matrix [zentu_LightmapMatrix] }
    }
    GrabPass { Name "grab" "_Grabbed" }
    UsePass "Other/Shader/BASE"
  }
}
/* comment /* nested */ */
#LINE 40
SubShader { Pass { AlphaTest Greater [_Cutoff] ColorMaterial AmbientAndDiffuse Offset -1, -1 } }
Fallback "Diffuse"
Dependency "Base"="Hidden/Base"
CustomEditor "Editor"
}
)SEED";
