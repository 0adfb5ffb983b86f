#!/usr/bin/env python3
"""Writes resources/TFPlayListB.ui, the main window's definition, from the table below.

The .ui is committed; this script is how it was written, kept so a change to a place or a font is
made in one table instead of by hand in XML. Run: python3 scripts/gen-main-ui.py
"""
from xml.sax.saxutils import escape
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

def label(name, x, y, w, h, caption, css):
    return widget("QLabel", name, x, y, w, h, [prop("text", string(caption)), prop("styleSheet", string(css)),
                                               prop("alignment", "<set>Qt::AlignLeading|Qt::AlignLeft|Qt::AlignTop</set>")])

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

def splitter(name, x, w):
    return widget("TSplitter", name, x, 1, w, 107)

def panel(name, x, y, w, h, caption, children):
    props = [prop("frameShape", "<enum>QFrame::Panel</enum>"),
             prop("frameShadow", "<enum>QFrame::Raised</enum>"),
             prop("lineWidth", "<number>1</number>"),
             prop("accessibleName", string(caption))]
    return widget("QFrame", name, x, y, w, h, props, children)

MEMO1 = ["Guida:", "1) Seleziona un giornale con un click.", "2) Col mouse sulla destra, fuori dalla",
         "Form, muovi sugli articoli (senza click).", '3) Premi il tasto "Leggi Tutto".',
         "Gli articoli (max 10) possono essere", "scelti anche fra giornali diversi. "]
MEMO2 = ["Help:", "1) Select a Newspaper with a click.", "2) With the mouse on the right, outside",
         "the Form, move on the news (no click).", '3) Press "Leggi Tutto".',
         "The articles (max 10) can also be ", "chosen from different newspapers."]
VERDANA = font_css("Verdana", 12, False, NAVY)

panel1_children = [
    splitter("Splitter1", 1, 1),
    memo("Memo1", 2, 1, 272, 107, MEMO1, VERDANA,
         extra=accessible("Guida rapida", "Come scegliere gli articoli e ascoltarli, in italiano")),
    memo("Memo2", 274, 1, 272, 107, MEMO2, VERDANA,
         extra=accessible("Quick guide", "How to pick the articles and listen to them, in English")),
    splitter("Splitter2", 546, 2),
    splitter("Splitter3", 548, 1),
    widget("QListWidget", "ListBox1", 549, 1, 124, 107, accessible(
        "PlayList", "Articoli scelti, al massimo 10, nell'ordine di lettura; un click ne ascolta uno") + [
        prop("styleSheet", string('QListWidget { font: 8px "Small Fonts"; } QListWidget::item { height: 10px; padding: 0px; margin: 0px; }')),
        prop("selectionMode", "<enum>QAbstractItemView::SingleSelection</enum>"),
        prop("sortingEnabled", "<bool>false</bool>"),
        prop("uniformItemSizes", "<bool>true</bool>"),
        prop("horizontalScrollBarPolicy", "<enum>Qt::ScrollBarAlwaysOff</enum>")]),
    splitter("Splitter5", 673, 3),
    label("Label4", 673, 92, 40, 12, "Articolo:", font_css("Small Fonts", 9, False, NAVY)),
    label("NStrLink", 710, 89, 40, 16, "", font_css("MS Sans Serif", 13, True)),
    label("TotLink", 776, 80, 40, 16, "", font_css("MS Sans Serif", 13)),
    image("Image6", 683, 8, 36, 38, "logo.png"),
    image("Image1", 683, 50, 36, 35, "book_closed.png",
          extra=accessible("Libro chiuso", "Nessuna lettura in corso")),
    image("Image3", 683, 50, 36, 35, "book_open.png",
          extra=accessible("Libro aperto", "Lettura in corso")),
    button("BitBtn2", 729, 6, 105, 30, "HomeGiornali", 13),
    button("btMCILeggi", 839, 6, 130, 30, "Leggi tutto", 19),
    button("BitBPrec", 729, 38, 50, 30, "Prec", 16),
    button("BitBSucc", 784, 38, 50, 30, "Suc", 16),
    button("PausaLeggi", 839, 38, 130, 30, "Pausa/Leggi", 16),
    button("Info", 729, 70, 37, 30, "?", 16),
    button("Uscita", 770, 70, 64, 30, "Uscita", 16),
    button("btMCIStop", 839, 70, 130, 30, "StopCancTutto", 16),
    button("BitBtn1", 568, 73, 60, 20, "BitBtn1", 11, visible=False),
]

panel2_children = [
    label("Label1", 13, 325, 40, 13, "Label1", ""),
    widget("TScrollBar", "ScrollBar1", 1, 636, 977, 17, accessible(
        "Avanzamento della lettura", "Letto: 00 %; spostare la barra per andare avanti o indietro") + [
        prop("orientation", "<enum>Qt::Horizontal</enum>"),
        prop("minimum", "<number>0</number>"), prop("maximum", "<number>100</number>"),
        prop("value", "<number>0</number>"), prop("pageStep", "<number>1</number>"),
        prop("singleStep", "<number>1</number>")]),
    widget("TWebBrowser", "WebBrowser1", 1, 1, 977, 635),
    widget("TMediaPlayer", "MediaPlayer1", 676, 7, 225, 24, [prop("visible", "<bool>false</bool>")]),
]

form = widget("QWidget", "FPlayListB", 0, 0, 979, 763, [
    prop("windowTitle", string("TELLORA Brevilo (ver. 3): Crea la tua PlayList e ascolta le news in sequenza - Create your PlayList and listento the news in sequence")),
    prop("windowIcon", '<iconset resource="tellora.qrc"><normaloff>:/images/icon.png</normaloff>:/images/icon.png</iconset>'),
    prop("minimumSize", "<size><width>979</width><height>0</height></size>"),
    prop("maximumSize", "<size><width>979</width><height>16777215</height></size>"),
], [
    memo("elementInfo", 0, 78, 358, 46, []),
    panel("Panel1", 0, 0, 979, 109, "Panel1", panel1_children),
    panel("Panel2", 0, 109, 979, 654, "Panel2", panel2_children),
])

TABS = ["ListBox1", "Memo1", "Memo2", "btMCILeggi", "btMCIStop", "BitBtn1", "BitBPrec", "BitBSucc",
        "PausaLeggi", "Uscita", "Info", "BitBtn2"]

CUSTOM = [("TSplitter", "QWidget", "shell/TSplitter.h"), ("TScrollBar", "QScrollBar", "shell/TScrollBar.h"),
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

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "resources", "TFPlayListB.ui"), "w", encoding="utf-8") as f:
    f.write("\n".join(doc) + "\n")
