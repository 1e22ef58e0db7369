#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace editor {

// The control bar's two scene lists as the documents drive them: the
// coordinate systems of the active scene, indented by depth, and the objects
// of its current coordinate system. Lines are numbered from 0.
class SceneLists {
   public:
    enum Which { kCoorSysList = 0, kObjectList = 1 };

    virtual ~SceneLists() = default;
    virtual void Clear(Which list) = 0;
    // Inserts at `index`, or appends when index is past the end; returns the
    // line's index.
    virtual int Insert(Which list, int index, const QString& text) = 0;
    virtual void Remove(Which list, int index) = 0;
    // The first line whose text equals `text`, or -1.
    virtual int Find(Which list, const QString& text) const = 0;
    virtual int Count(Which list) const = 0;
    virtual QString Text(Which list, int index) const = 0;
    // The coordinate-system list's highlighted line (-1: none).
    virtual void SetCurrent(Which list, int index) = 0;
    virtual int Current(Which list) const = 0;
    // Selection marks of the object list's lines (multiple selection).
    virtual void SetSelected(Which list, int index, bool selected) = 0;
    virtual bool IsSelected(Which list, int index) const = 0;
};

// The lists kept in memory: a document without a control bar, and tests.
class MemorySceneLists : public SceneLists {
   public:
    void Clear(Which list) override;
    int Insert(Which list, int index, const QString& text) override;
    void Remove(Which list, int index) override;
    int Find(Which list, const QString& text) const override;
    int Count(Which list) const override;
    QString Text(Which list, int index) const override;
    void SetCurrent(Which list, int index) override;
    int Current(Which list) const override;
    void SetSelected(Which list, int index, bool selected) override;
    bool IsSelected(Which list, int index) const override;

   private:
    struct Line {
        QString text;
        bool selected = false;
    };
    struct List {
        std::vector<Line> lines;
        int current = -1;
    };
    List lists_[2];
};

// A line's text: the name after `depth` spaces, at most 10.
QString IndentedName(const char* name, std::uint16_t depth);

}  // namespace editor
