/*
 * Gives the program's commands, strings and bitmaps their numbers, as compile-time constants that
 * other code uses as lookup keys. Command ids become map keys and action data in CommandTable, so
 * two commands must not share a number. Two of them start consecutive blocks, whose sizes are the
 * count constants beside them. Uniqueness holds only within a kind: 2 is both a string and a
 * bitmap.
 */
#pragma once

#include <cstdint>

// Command identifiers: the numbers every menu item, toolbar button and
// status-bar prompt is known by. The standard ones keep the toolkit's numbers.
namespace editor {

using CommandId = std::uint32_t;

// File
inline constexpr CommandId kIdFileNew = 57600;
inline constexpr CommandId kIdFileOpen = 57601;
inline constexpr CommandId kIdFileClose = 57602;
inline constexpr CommandId kIdFileSave = 57603;
inline constexpr CommandId kIdFileSaveAs = 57604;
inline constexpr CommandId kIdFilePrintSetup = 57606;
inline constexpr CommandId kIdFilePrint = 57607;
inline constexpr CommandId kIdFilePrintPreview = 57608;
// The ids for slots 1 to 3 are computed by adding the slot index, so they have no names here, and
// the numbers up to 57619 must stay free for them.
inline constexpr CommandId kIdFileMru1 = 57616;  // to 57619, one per recent file
inline constexpr CommandId kIdAppExit = 57665;
inline constexpr CommandId kIdImageSaveAs = 32790;
// Sets how many actions CommandTable creates and how many items each File menu reserves for them.
inline constexpr int kRecentFileCount = 4;

// Edit
inline constexpr CommandId kIdEditUndo = 57643;
inline constexpr CommandId kIdEditCut = 57635;
inline constexpr CommandId kIdEditCopy = 57634;
inline constexpr CommandId kIdEditPaste = 57637;
inline constexpr CommandId kIdEditSelect = 32781;
inline constexpr CommandId kIdEditDeselect = 32782;

// View
inline constexpr CommandId kIdViewToolbar = 59392;
inline constexpr CommandId kIdViewStatusBar = 59393;
inline constexpr CommandId kIdGridPoints = 32773;
inline constexpr CommandId kIdGridLines = 32774;
inline constexpr CommandId kIdGridDottedLines = 32775;
inline constexpr CommandId kIdEditMode = 32778;
inline constexpr CommandId kIdViewMode = 32779;
inline constexpr CommandId kIdFlightMode = 32792;
inline constexpr CommandId kIdSelectionMode = 32780;
inline constexpr CommandId kIdOverlay = 32787;
inline constexpr CommandId kIdRender = 32785;
inline constexpr CommandId kIdCameraSetup = 32788;
// Navigation beyond the view's own camera controls.
inline constexpr CommandId kIdFrameAll = 32800;
inline constexpr CommandId kIdFrameSelection = 32801;
inline constexpr CommandId kIdOrbitSelection = 32802;

// Window
inline constexpr CommandId kIdWindowNew = 57648;
// Numeric order differs from menu order here: the Window menu puts Cascade and Tile before
// Arrange.
inline constexpr CommandId kIdWindowArrange = 57649;
inline constexpr CommandId kIdWindowCascade = 57650;
inline constexpr CommandId kIdWindowTile = 57651;
inline constexpr CommandId kIdNextPane = 57680;
inline constexpr CommandId kIdPrevPane = 57681;

// Scene, Tools, Help
inline constexpr CommandId kIdSceneSurfaces = 32777;
inline constexpr CommandId kIdSceneSmoothing = 32783;
inline constexpr CommandId kIdRenameObject = 32791;
inline constexpr CommandId kIdToolConfigure = 32769;
// The active tool's own commands, in the Tools menu.
inline constexpr CommandId kIdToolCommand1 = 36864;  // to 36873
// The last id is 36864 + 10 - 1 = 36873.
inline constexpr int kToolCommandCount = 10;
inline constexpr CommandId kIdHelpContents = 32789;
inline constexpr CommandId kIdAppAbout = 57664;

// Status-bar panes: the message pane, then the lock-key indicators.
inline constexpr CommandId kIdSeparator = 0;
inline constexpr CommandId kIdIndicatorCaps = 59137;
inline constexpr CommandId kIdIndicatorNum = 59138;
inline constexpr CommandId kIdIndicatorScrl = 59139;

// Strings that are not command prompts.
inline constexpr std::uint32_t kStrFrameTitle = 2;
inline constexpr std::uint32_t kStrDocType = 3;
inline constexpr std::uint32_t kStrOutOfMemory = 1027;
inline constexpr std::uint32_t kStrInvalidToolDll = 1028;
inline constexpr std::uint32_t kStrOpenFilter = 1042;
// Save As appends this string directly to a base name, so it has to carry its leading dot.
inline constexpr std::uint32_t kStrOpenDefaultExt = 1043;
inline constexpr std::uint32_t kStrAppTitle = 57344;
inline constexpr std::uint32_t kStrIdlePrompt = 57345;
inline constexpr std::uint32_t kStrAboutTitle = 3000;
inline constexpr std::uint32_t kStrAboutVersion = 3001;
inline constexpr std::uint32_t kStrAboutText = 3002;
inline constexpr std::uint32_t kStrControlBarTitle = 3003;
inline constexpr std::uint32_t kStrSurfaceBarTitle = 3004;
inline constexpr std::uint32_t kStrHelpTitle = 3005;
inline constexpr std::uint32_t kStrProfileUnusable = 3006;

// Bitmaps.
inline constexpr std::uint32_t kBmpToolbar = 2;
inline constexpr std::uint32_t kBmpAboutLowColour = 121;
inline constexpr std::uint32_t kBmpAboutHighColour = 124;
inline constexpr std::uint32_t kBmpToolButton = 1;  // in each tool module

}  // namespace editor
