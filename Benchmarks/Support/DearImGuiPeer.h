#pragma once
// The peer of the GUI benchmarks: Dear ImGui with its font atlas built and no renderer behind it,
// submitting buttons and labels one frame at a time. The mouse button toggles far from every widget
// each frame, so input handling runs without anything being clicked.
#include <imgui.h>

#include <benchmark/benchmark.h>

class DearImGuiPeer
{
public:
    DearImGuiPeer(float width, float height)
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int atlasWidth, atlasHeight;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &atlasWidth, &atlasHeight);
    }
    ~DearImGuiPeer() { ImGui::DestroyContext(); }
    DearImGuiPeer(const DearImGuiPeer&) = delete;
    DearImGuiPeer& operator=(const DearImGuiPeer&) = delete;

    // One frame of `pairs` buttons, each followed by a label, in one window; a fixed undecorated window
    // at (x, y, width, height) when `placement` is given. The frame's vertices are kept from the optimiser.
    void Frame(int pairs, const char* button, const char* label, const float* placement = nullptr)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(5000, 5000);
        io.MouseDown[0] = !io.MouseDown[0];
        ImGui::NewFrame();
        if (placement != nullptr)
        {
            ImGui::SetNextWindowPos(ImVec2(placement[0], placement[1]));
            ImGui::SetNextWindowSize(ImVec2(placement[2], placement[3]));
        }
        ImGui::Begin("controls", nullptr, placement != nullptr ? ImGuiWindowFlags_NoDecoration : 0);
        for (int i = 0; i < pairs; ++i)
        {
            ImGui::PushID(i);
            m_Clicks += ImGui::Button(button);
            ImGui::TextUnformatted(label);
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        benchmark::DoNotOptimize(m_Clicks);
    }

private:
    int m_Clicks = 0;
};
