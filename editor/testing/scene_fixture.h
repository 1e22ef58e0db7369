#pragma once

#include "app/tool_modules.h"
#include "document/editor_parameters.h"
#include "document/engine_callbacks.h"
#include "document/plexa_doc.h"
#include "document/scene_lists.h"
#include "document/user_data.h"
#include "testing/temp_dir.h"

#include <geometry/engine.h>
#include <platform/message_box.h>
#include <platform/profile.h>

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace editor {

// A running engine with the editor's deletion notification, and one new
// document over in-memory lists; with `withTools` the document has the
// recorder tool at index 0 and the inert one at index 1 (OpenWithTools: the
// modules named). Status-bar texts (the recorder's report lines among them)
// are collected in status_.
class SceneFixture : public ::testing::Test {
   protected:
    void SetUp() override { Open(false); }

    void Open(bool withTools) {
        OpenWithTools(withTools ? std::vector<std::string>{"recorder", "inert"}
                                : std::vector<std::string>{});
    }
    // A document with the named tool modules, in this order.
    void OpenWithTools(const std::vector<std::string>& tools) {
        ASSERT_EQ(Initialise(), geometry::kOk);
        RouteDeletionsTo(&chains_);
        SetDelCallback(&OnHandleDeleted);
        DocumentServices services;
        services.chains = &chains_;
        services.parameters = &parameters_;
        services.lists = &lists_;
        services.showStatus = [this](const QString& text) {
            status_.push_back(text.toStdString());
        };
        if (!tools.empty()) {
            for (std::size_t i = 0; i < tools.size(); ++i) {
                profile_.WriteString("Tools", std::to_string(i), tools[i]);
            }
            modules_.Discover(profile_, nullptr, [](const platform::Module&, std::size_t) {});
            ASSERT_EQ(modules_.Count(), tools.size());
            services.tools = &modules_;
        }
        ExtraServices(services);
        doc_ = std::make_unique<CPlexaDoc>(QStringLiteral("Plexa1"), std::move(services));
        ASSERT_TRUE(doc_->OnNewDocument());
        root_ = doc_->Root();
    }
    virtual void ExtraServices(DocumentServices&) {}

    void TearDown() override {
        doc_.reset();
        EXPECT_EQ(chains_.ChainCount(), 0u) << "a block outlived its handle";
        Terminate();
        RouteDeletionsTo(nullptr);
    }

    geometry::Handle AddCoorSys(geometry::Handle parent, const char* name) {
        std::string buffer = name;
        return doc_->AddNamedCoorSys(parent, buffer.data(), 0, 0, Mat(), Mat(), 0, 0);
    }
    geometry::Handle AddObject(geometry::Handle parent, const char* name) {
        std::string buffer = name;
        return doc_->AddNamedObject(parent, buffer.data(), 0, 1.0f, 0);
    }
    std::vector<std::string> Lines(SceneLists::Which list) const {
        std::vector<std::string> lines;
        for (int i = 0; i < lists_.Count(list); ++i)
            lines.push_back(lists_.Text(list, i).toStdString());
        return lines;
    }
    // The recorder's report lines that start with `event`.
    std::vector<std::string> Reports(const std::string& event) const {
        std::vector<std::string> found;
        for (const std::string& line : status_) {
            if (line.rfind(event, 0) == 0) found.push_back(line);
        }
        return found;
    }

    platform::RecordingMessageBoxes boxes_;
    UserDataChains chains_;
    EditorParameters parameters_;
    MemorySceneLists lists_;
    TempDir dir_;
    platform::Profile profile_{dir_.Path() / "Plexa.ini"};
    ToolModules modules_{EDITOR_TOOL_PLUGINS};
    std::vector<std::string> status_;
    std::unique_ptr<CPlexaDoc> doc_;
    geometry::Handle root_ = 0;
};

}  // namespace editor
