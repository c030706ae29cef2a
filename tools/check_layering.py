#!/usr/bin/env python3
"""Checks the layering of the source tree: a folder includes only the folders below it, and Qt
headers appear only in the Qt targets. Every folder that holds sources has a rule of its own (a
folder without one is reported, so a new folder states its place), and a rule names whole folders:
allowing a folder never allows its subfolders. Prints each offending line and exits 1 when there
is one."""
import os
import re
import sys

# folder -> (folders it may include, may it include Qt).
# The platform's base, each folder including only itself and the folders before it: the code page
# and the exceptions at the bottom; dates, times and the regional settings that format them; files
# with Windows semantics and the streams over them; the text helpers, string lists, locale
# comparisons and path texts; the ini files and the registry store; starting programs.
CORE_BASE = ["platform/core"]
CORE_TIME = CORE_BASE + ["platform/core/time"]
CORE_FILES = CORE_BASE + ["platform/core/files"]
CORE_TEXT = CORE_TIME + CORE_FILES + ["platform/core/text"]
CORE_SETTINGS = CORE_TEXT + ["platform/core/settings"]
CORE_PROCESS = CORE_FILES + ["platform/core/process"]
CORE = CORE_SETTINGS + ["platform/core/process"]
# The data-set framework: the owner tree, the shared types, the variant, the message texts and the
# exception below the data set, its fields, definitions, data sources and data links.
DB_BASE = CORE + ["platform/db/base"]
DB = DB_BASE + ["platform/db"]
# The Qt helpers: the Qt texts, colours, fonts, pictures, timers, sound, tray icon, printer and
# data-aware controls at the top; over them the standard dialogs (messages, input, files) and the
# HTML view side by side; the program's application object, which shows exceptions in the message
# dialog, the link to a test that drives the program and the start the programs share (which
# takes the single-copy guard) over the dialogs.
UI_BASE = DB + ["platform/ui"]
UI_DIALOGS = UI_BASE + ["platform/ui/dialogs"]
UI_HTML = UI_BASE + ["platform/ui/html"]
UI_PROGRAM = UI_DIALOGS + ["platform/ui/program"]
UI = UI_PROGRAM + ["platform/ui/html"]
# The engine's folders, each including only itself and the folders before it: the base (errors,
# session, numbers and texts), the file classes, the data file, the filter language, the record
# sets and the index connector, the data set. The data file's field values (reading and writing
# them in a record buffer, comparing their texts, converting them to another type) lie below the
# data file itself.
ENGINE_BASE = DB + ["engine/base"]
ENGINE_FILES = ENGINE_BASE + ["engine/files"]
ENGINE_DATAFILE_VALUES = ENGINE_FILES + ["engine/datafile/values"]
ENGINE_DATAFILE = ENGINE_DATAFILE_VALUES + ["engine/datafile"]
ENGINE_FILTER = ENGINE_DATAFILE + ["engine/filter"]
ENGINE_RECORDSET = ENGINE_FILTER + ["engine/recordset"]
ENGINE = ENGINE_RECORDSET + ["engine/dataset"]
# The journal's part that the other programs link: the texts read and edited by position (buffers,
# streams, segments, undo) and the HTML the suite writes and reads (entities, tags, links,
# paragraphs, document properties) side by side, neither including the other; the folders, the
# languages, the guest record and the interfaces to the word index and the user interface at the
# top, over both.
JSHARED_TEXT = ENGINE + ["journal/shared/text"]
JSHARED_HTML = ENGINE + ["journal/shared/html"]
JSHARED = JSHARED_TEXT + ["journal/shared/html", "journal/shared"]
# The journal: its modules, services and helpers at the top folder; the analysis (charts, types,
# the hall) and the dictionaries (words, symbols, titles, their import and export) over them, side
# by side, neither reaching into the other.
JOURNAL_BASE = JSHARED + ["journal"]
JOURNAL_ANALYSIS = JOURNAL_BASE + ["journal/analysis"]
JOURNAL_DICTIONARY = JOURNAL_BASE + ["journal/dictionary"]
JOURNAL = JOURNAL_ANALYSIS + ["journal/dictionary"]
# The word index: the bit lists, the word cache, the words and the words table at the bottom; the
# index's dictionaries (build, update, the HTML field parser) over them; the search language and
# its dictionary over those; the mediators, modules and marks at the top.
SEARCH_WORDS = JSHARED + ["search/words"]
SEARCH_INDEX = SEARCH_WORDS + ["search/index"]
SEARCH_QUERY = SEARCH_INDEX + ["search/query"]
SEARCH = SEARCH_QUERY + ["search"]
# The control library: its text controls, events and document colours at the top; the tag reader
# and row painters, the list boxes over them, the view grid and the textured tab set below it.
CONTROLS_BASE = UI + ["controls"]
CONTROLS_TAGS = CONTROLS_BASE + ["controls/tags"]
CONTROLS_LISTS = CONTROLS_TAGS + ["controls/lists"]
CONTROLS_GRID = CONTROLS_BASE + ["controls/grid"]
CONTROLS_TABS = CONTROLS_BASE + ["controls/tabs"]
CONTROLS = CONTROLS_LISTS + ["controls/grid", "controls/tabs"]
INSTANCE = CORE + ["platform/instance"]
# The journal's windows: the entry dialogs, the chapter and label configuration dialogs, the
# grid's canvas, the timer, the chaptered list's adapter and the standard dialogs behind the UI
# hooks at the top; over them, side by side, the dictionary windows (titles, browsing, words),
# the hall's windows (the register overviews and wizards) and the charts' windows (the chart
# window, its period).
JOURNAL_DIALOGS_BASE = JOURNAL + CONTROLS + ["journal/dialogs"]
JOURNAL_DIALOGS_DICTIONARY = JOURNAL_DIALOGS_BASE + ["journal/dialogs/dictionary"]
JOURNAL_DIALOGS_HALL = JOURNAL_DIALOGS_BASE + ["journal/dialogs/hall"]
JOURNAL_DIALOGS_CHARTS = JOURNAL_DIALOGS_BASE + ["journal/dialogs/charts"]
JOURNAL_DIALOGS = JOURNAL_DIALOGS_BASE + ["journal/dialogs/dictionary", "journal/dialogs/hall",
                                         "journal/dialogs/charts"]
# The main program, each part including only the parts below it: the mail client, the export and
# the journal editors; the menus (the menu table, the Context menu's switcher, the editing
# commands' enabling, the clipboard keys) and the start-up (the choice of user, the stored window
# state, the guest login); the program's own dialogs and forms; the command table and the command
# groups, each reaching the window only through the interface it declares, the dictionary,
# analysis, settings and help groups (tools) over them and the pictures, sounds and coding drops
# (coding) over those; the main window, which holds the groups, over them all. Only main.cpp
# stands above the window.
MAIN_MAIL = CORE + ["mainapp/mail"]
MAIN_EXPORT = JOURNAL + ["mainapp/export"]
MAIN_EDITOR = JOURNAL + CONTROLS + ["mainapp/editor"]
MAIN_MENUS = JOURNAL + UI + ["mainapp/menus"]
MAIN_STARTUP = JOURNAL + UI + ["mainapp/startup"]
MAIN_DIALOGS = MAIN_EXPORT + MAIN_MAIL + JOURNAL_DIALOGS + ["mainapp/dialogs"]
MAIN_COMMANDS = (MAIN_DIALOGS + MAIN_EDITOR + MAIN_MENUS + SEARCH + INSTANCE
                 + ["journal/languages", "mainapp/commands"])
MAIN_TOOLS = MAIN_COMMANDS + ["mainapp/commands/tools"]
MAIN_CODING = MAIN_TOOLS + ["mainapp/commands/coding"]
MAIN_WINDOW = MAIN_CODING + MAIN_STARTUP + ["search/ui", "mainapp/window"]
# The administration program: the archive and repair libraries hold no Qt (the data generator and
# the engine's tests link them); each part keeps its windows in a dialogs/ folder above it.
SUP_ARCHIVE = CORE + ["supervisor/archive"]
SUP_REPAIR = ENGINE + ["supervisor/repair"]
SUP_REPAIR_DIALOGS = SUP_REPAIR + UI + ["supervisor/repair/dialogs"]
# The new user: the wizard, its steps, the user's folder filled from the template archive.
SUP_NEWUSER = JSHARED + UI + SUP_ARCHIVE + ["journal/languages", "supervisor/newuser"]
# Backup and restore as the window runs them, and their progress windows; the restore window also
# unpacks the new user's template. A restore checks the tables it brings with the repair library.
SUP_ARCHIVE_DIALOGS = SUP_NEWUSER + SUP_REPAIR + ["supervisor/archive/dialogs"]
# The dream import without widgets: the reader and its streams, the writer, the wizard's decisions.
SUP_IMPORT = JSHARED + ["supervisor/import"]
SUP_IMPORT_DIALOGS = SUP_IMPORT + CONTROLS + ["supervisor/import/dialogs"]
# The main window over the parts: the user list, the tasks' dispatch, the command line, the test
# of the running main program, the test driver's notices. Only main.cpp stands above it.
SUP_WINDOW = (SUP_ARCHIVE_DIALOGS + SUP_REPAIR_DIALOGS + SUP_IMPORT_DIALOGS + INSTANCE
              + ["supervisor/window"])

RULES = {
    "platform/core": (CORE_BASE, False),
    "platform/core/time": (CORE_TIME, False),
    "platform/core/files": (CORE_FILES, False),
    "platform/core/text": (CORE_TEXT, False),
    "platform/core/settings": (CORE_SETTINGS, False),
    "platform/core/process": (CORE_PROCESS, False),
    "platform/db/base": (DB_BASE, False),
    "platform/db": (DB, False),
    "platform/ui": (UI_BASE, True),
    "platform/ui/dialogs": (UI_DIALOGS, True),
    "platform/ui/html": (UI_HTML, True),
    "platform/ui/program": (UI_PROGRAM + ["platform/instance"], True),
    "platform/instance": (INSTANCE, True),
    "engine/base": (ENGINE_BASE, False),
    "engine/files": (ENGINE_FILES, False),
    "engine/datafile/values": (ENGINE_DATAFILE_VALUES, False),
    "engine/datafile": (ENGINE_DATAFILE, False),
    "engine/filter": (ENGINE_FILTER, False),
    "engine/recordset": (ENGINE_RECORDSET, False),
    "engine/dataset": (ENGINE, False),
    "engine/dialog": (ENGINE + UI + ["engine/dialog"], True),
    "journal/shared/text": (JSHARED_TEXT, False),
    "journal/shared/html": (JSHARED_HTML, False),
    "journal/shared": (JSHARED, False),
    "journal/analysis": (JOURNAL_ANALYSIS, False),
    "journal/dictionary": (JOURNAL_DICTIONARY, False),
    "journal/dialogs": (JOURNAL_DIALOGS_BASE, True),
    "journal/dialogs/dictionary": (JOURNAL_DIALOGS_DICTIONARY, True),
    "journal/dialogs/hall": (JOURNAL_DIALOGS_HALL, True),
    "journal/dialogs/charts": (JOURNAL_DIALOGS_CHARTS, True),
    "journal/languages": (JSHARED + UI + ["journal/languages"], True),
    "journal": (JOURNAL_BASE, False),
    "search/ui": (SEARCH + UI + ["search/ui"], True),
    "search/words": (SEARCH_WORDS, False),
    "search/index": (SEARCH_INDEX, False),
    "search/query": (SEARCH_QUERY, False),
    "search": (SEARCH, False),
    "controls": (CONTROLS_BASE, True),
    "controls/tags": (CONTROLS_TAGS, True),
    "controls/lists": (CONTROLS_LISTS, True),
    "controls/grid": (CONTROLS_GRID, True),
    "controls/tabs": (CONTROLS_TABS, True),
    "mainapp/mail": (MAIN_MAIL, False),
    "mainapp/export": (MAIN_EXPORT, False),
    "mainapp/editor": (MAIN_EDITOR, True),
    "mainapp/menus": (MAIN_MENUS, True),
    "mainapp/startup": (MAIN_STARTUP, True),
    "mainapp/dialogs": (MAIN_DIALOGS, True),
    "mainapp/commands": (MAIN_COMMANDS, True),
    "mainapp/commands/tools": (MAIN_TOOLS, True),
    "mainapp/commands/coding": (MAIN_CODING, True),
    "mainapp/window": (MAIN_WINDOW, True),
    "mainapp": (None, True),  # the program block (main.cpp) may include everything
    "supervisor/archive": (SUP_ARCHIVE, False),
    "supervisor/repair": (SUP_REPAIR, False),
    "supervisor/repair/dialogs": (SUP_REPAIR_DIALOGS, True),
    "supervisor/newuser": (SUP_NEWUSER, True),
    "supervisor/archive/dialogs": (SUP_ARCHIVE_DIALOGS, True),
    "supervisor/import": (SUP_IMPORT, False),
    "supervisor/import/dialogs": (SUP_IMPORT_DIALOGS, True),
    "supervisor/window": (SUP_WINDOW, True),
    "supervisor": (UI + INSTANCE + ["engine/dialog", "supervisor/window"], True),
    "reminder": (UI + INSTANCE + ["reminder"], True),
    "manualviewer": (UI + JSHARED + INSTANCE + ["manualviewer"], True),
    # The data generator reads the authored files of data/ (the text, the schema, the dictionaries,
    # the norms, and the error that names a broken rule of one) in sources, below the generator that
    # makes the tables, the archive and the users from them.
    "tools/datagen/sources": (JSHARED + ["tools/datagen/sources"], False),
    "tools/datagen": (JSHARED + ["supervisor/archive", "tools/datagen/sources", "tools/datagen"], False),
    "tools/datagen/program": (JSHARED + ["supervisor/archive", "tools/datagen/sources", "tools/datagen"], False),
    "tools/assets": (CORE, True),
    # The demo recorder drives the built program; it makes its user with the data generator.
    "tools/demos": (JSHARED + ["supervisor/archive", "tools/datagen/sources", "tools/datagen", "tools/demos"],
                    True),
}

PROJECT_ROOTS = ("platform/", "engine/", "journal/", "search/", "controls/", "mainapp/",
                 "supervisor/", "reminder/", "manualviewer/", "tools/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r'^(Q[A-Za-z0-9]*|Qt[A-Za-z]+/.*|q[a-z]+\.h)$')


def allowed(include, folders):
    return include.rsplit("/", 1)[0] in folders


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    problems = []
    for top in PROJECT_ROOTS:
        for dirpath, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            folder = os.path.relpath(dirpath, root)
            sources = sorted(n for n in files if n.endswith((".h", ".cpp")))
            if not sources:
                continue
            if folder not in RULES:
                problems.append(f"{folder}: no layering rule for this folder")
                continue
            folders, qt_ok = RULES[folder]
            for name in sources:
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(2)
                        where = f"{os.path.relpath(path, root)}:{n}"
                        if QT_HEADER.match(inc.split("/")[0]) or inc.startswith("Qt"):
                            if not qt_ok:
                                problems.append(f"{where}: Qt header <{inc}> outside a Qt target")
                            continue
                        if m.group(1) == '"' and inc.startswith(PROJECT_ROOTS):
                            if folders is not None and not allowed(inc, folders):
                                problems.append(f"{where}: {folder} may not include {inc}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print("layering: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
