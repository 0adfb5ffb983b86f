#!/usr/bin/env python3
"""Writes resources/TFPlayListB.ui, the main window's definition, from the table in
resources/TFPlayListB.layout.json: one line per control with its kind, parent, place, caption and
font, then the tab order.

The .ui is committed; this script is how it was written, kept so a change to a place or a font is
made in one table instead of by hand in XML. The main window's test reads the same table.
Run: python3 scripts/gen-main-ui.py
"""
from xml.sax.saxutils import escape
import json
import os

NAVY = "#000080"

def font_css(family, px, bold=False, color=None):
    css = f'font: {"bold " if bold else ""}{px}px "{family}";'
    if color:
        css += f" color: {color};"
    return css

def prop(name, inner):
    return f'<property name="{name}">{inner}</property>'

def geom(x, y, w, h):
    return prop("geometry", f"<rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect>")

def string(s):
    return f"<string>{escape(s)}</string>"

def widget(cls, name, x, y, w, h, props=(), children=()):
    out = [f'<widget class="{cls}" name="{name}">', geom(x, y, w, h)]
    out += list(props)
    out += list(children)
    out.append("</widget>")
    return "\n".join(out)

def button(name, x, y, w, h, caption, px, visible=True):
    props = [prop("text", string(caption)), prop("styleSheet", string(font_css("MS Sans Serif", px, True, NAVY))),
             prop("autoDefault", "<bool>false</bool>")]
    if not visible:
        props.append(prop("visible", "<bool>false</bool>"))
    return widget("QPushButton", name, x, y, w, h, props)

def label(name, x, y, w, h, caption, css, cls="QLabel"):
    props = [prop("text", string(caption))]
    if cls == "TProgressLabel":  # shows numbers only: never looked at for markup
        props.append(prop("textFormat", "<enum>Qt::PlainText</enum>"))
    props += [prop("styleSheet", string(css)), prop("alignment", "<set>Qt::AlignLeading|Qt::AlignLeft|Qt::AlignTop</set>")]
    return widget(cls, name, x, y, w, h, props)

def accessible(name, description):
    """What a screen reader says for a control whose caption does not say it."""
    return [prop("accessibleName", string(name)), prop("accessibleDescription", string(description))]

def image(name, x, y, w, h, res, visible=True, extra=()):
    props = [prop("pixmap", f'<pixmap resource="tellora.qrc">:/images/{res}</pixmap>'),
             prop("scaledContents", "<bool>true</bool>")] + list(extra)
    if not visible:
        props.append(prop("visible", "<bool>false</bool>"))
    return widget("QLabel", name, x, y, w, h, props)

def memo(name, x, y, w, h, lines, css=None, readonly=False, extra=()):
    props = list(extra) + [prop("plainText", string("\n".join(lines))),
             prop("verticalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOff</enum>"),
             prop("horizontalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOff</enum>"),
             prop("tabChangesFocus", "<bool>true</bool>")]
    if css:
        props.append(prop("styleSheet", string(css)))
    if readonly:
        props.append(prop("readOnly", "<bool>true</bool>"))
    return widget("QPlainTextEdit", name, x, y, w, h, props)

def panel(name, x, y, w, h, caption, children):
    props = [prop("frameShape", "<enum>QFrame::Panel</enum>"),
             prop("frameShadow", "<enum>QFrame::Raised</enum>"),
             prop("lineWidth", "<number>1</number>"),
             prop("accessibleName", string(caption))]
    return widget("QFrame", name, x, y, w, h, props, children)

def font_of(control):
    f = control.get("font")
    return font_css(f["family"], f["px"], f.get("bold", False), f.get("color")) if f else ""

def hidden(control):
    return [] if control.get("visible", True) else [prop("visible", "<bool>false</bool>")]

def accessible_of(control):
    return accessible(*control["accessible"]) if "accessible" in control else []

# What each kind of control adds to its name and place, in the order the .ui lists it.
def control_xml(c, children):
    name, (x, y, w, h), kind = c["name"], c["geometry"], c["kind"]
    if kind == "panel":
        return panel(name, x, y, w, h, c["caption"], children)
    if kind == "splitter":
        return widget("TSplitter", name, x, y, w, h)
    if kind == "memo":
        # A box that lies under other controls takes no keyboard focus: nobody could see what is typed
        # into it, and its caret would blink unseen, waking the program twice a second.
        unfocused = [prop("focusPolicy", "<enum>Qt::NoFocus</enum>")] if c.get("covered") else []
        return memo(name, x, y, w, h, c["lines"], font_of(c) or None, extra=accessible_of(c) + unfocused)
    if kind == "label":
        return label(name, x, y, w, h, c["caption"], font_of(c), c.get("class", "QLabel"))
    if kind == "image":
        return image(name, x, y, w, h, c["image"], c.get("visible", True), extra=accessible_of(c))
    if kind == "button":
        f = c["font"]
        assert (f["family"], f.get("bold"), f.get("color")) == ("MS Sans Serif", True, NAVY), name
        return button(name, x, y, w, h, c["caption"], f["px"], c.get("visible", True))
    if kind == "list":
        f = c["font"]
        css = f'QListWidget {{ font: {f["px"]}px "{f["family"]}"; }} QListWidget::item {{ height: 10px; padding: 0px; margin: 0px; }}'
        return widget("QListWidget", name, x, y, w, h, accessible_of(c) + [
            prop("styleSheet", string(css)),
            prop("selectionMode", "<enum>QAbstractItemView::SingleSelection</enum>"),
            prop("sortingEnabled", "<bool>false</bool>"),
            prop("uniformItemSizes", "<bool>true</bool>"),
            prop("horizontalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOff</enum>")])
    if kind == "scrollbar":
        return widget("TScrollBar", name, x, y, w, h, accessible_of(c) + [
            prop("orientation", "<enum>Qt::Horizontal</enum>"),
            prop("minimum", "<number>0</number>"), prop("maximum", "<number>100</number>"),
            prop("value", "<number>0</number>"), prop("pageStep", "<number>1</number>"),
            prop("singleStep", "<number>1</number>")])
    if kind == "browser":
        return widget("TWebBrowser", name, x, y, w, h, hidden(c))
    if kind == "player":
        return widget("TMediaPlayer", name, x, y, w, h, hidden(c))
    raise ValueError(f"{name}: unknown kind {kind}")

def tree_xml(parent, controls):
    return [control_xml(c, tree_xml(c["name"], controls)) for c in controls if c["parent"] == parent]

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "resources", "TFPlayListB.layout.json"), encoding="utf-8") as f:
    TABLE = json.load(f)

FORM = TABLE["form"]
fx, fy, fw, fh = FORM["geometry"]
form = widget("QWidget", FORM["name"], fx, fy, fw, fh, [
    prop("windowTitle", string(FORM["title"])),
    prop("windowIcon", f'<iconset resource="tellora.qrc"><normaloff>:/images/{FORM["icon"]}</normaloff>:/images/{FORM["icon"]}</iconset>'),
    prop("minimumSize", f"<size><width>{fw}</width><height>0</height></size>"),
    prop("maximumSize", f"<size><width>{fw}</width><height>16777215</height></size>"),
], tree_xml(FORM["name"], TABLE["controls"]))

TABS = TABLE["tabOrder"]

CUSTOM = [("TSplitter", "QWidget", "shell/TSplitter.h"), ("TScrollBar", "QScrollBar", "shell/TScrollBar.h"),
          ("TProgressLabel", "QLabel", "shell/TProgressLabel.h"),
          ("TWebBrowser", "QWidget", "picking/TWebBrowser.h"), ("TMediaPlayer", "QWidget", "reading/TMediaPlayer.h")]

doc = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">', "<class>TFPlayListB</class>", form,
       "<customwidgets>"]
for cls, base, header in CUSTOM:
    doc.append(f"<customwidget><class>{cls}</class><extends>{base}</extends><header>{header}</header></customwidget>")
doc.append("</customwidgets>")
doc.append("<tabstops>" + "".join(f"<tabstop>{t}</tabstop>" for t in TABS) + "</tabstops>")
doc.append('<resources><include location="tellora.qrc"/></resources>')
doc.append("<connections/>")
doc.append("</ui>")

with open(os.path.join(here, "..", "resources", "TFPlayListB.ui"), "w", encoding="utf-8") as f:
    f.write("\n".join(doc) + "\n")
