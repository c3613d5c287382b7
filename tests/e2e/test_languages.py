"""The languages a self-extractor speaks: the builder's --languages and
--list, the choice by the user's interface language and by -lang, English
where the file or the system cannot show the language, and the maker's own
texts shown as written."""
import subprocess

from e2e_support import SORVEX_BUILD, E2ETest, windows_path, write_zipfile

GERMAN, FRENCH, JAPANESE, RUSSIAN = 0x0407, 0x040C, 0x0411, 0x0419
DONE = {
    "en": "2 file(s) unzipped successfully",
    "de": "2 Datei(en) erfolgreich entpackt",
    "fr": "2 fichier(s) extrait(s) avec succès",
    "ja": "2 個のファイルを解凍しました",
    "pt-BR": "2 arquivo(s) extraído(s) com êxito",
    "zh-TW": "已成功解壓縮 2 個檔案",
}


class Languages(E2ETest):
    def setUp(self):
        super().setUp()
        self.archive = write_zipfile(self.path("l.zip"), [("d/a.txt", b"a"), ("b.txt", b"b")])

    def listed_languages(self, exe):
        proc = subprocess.run([SORVEX_BUILD, "--list", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return [l.split(None, 1)[1] for l in proc.stdout.splitlines() if l.startswith("languages:")]

    def status(self, exe, folder, **kwargs):
        run = self.run_sfx(exe, windows_path(self.path(folder)), utf8_process=True, **kwargs)
        self.assertEqual(run.code, 0, run.stderr)
        return run.stdout.strip()

    def test_every_language_by_default_chosen_by_the_interface_language(self):
        exe = self.make_sfx(self.archive)
        self.assertEqual(self.listed_languages(exe),
                         ["en,ar,de,es,fr,he,it,ja,ko,nl,pl,pt-BR,ru,tr,zh-CN,zh-TW"])
        cases = [(GERMAN, (), "de"), (0x0807, (), "de"), (JAPANESE, (), "ja"), (0x0416, (), "pt-BR"),
                 (0x0C04, (), "zh-TW"),
                 # No table for Portuguese of Portugal, nor for Estonian.
                 (0x0816, (), "en"), (0x0425, (), "en"), (0x0409, (), "en"),
                 # -lang overrides, in any case, wherever it stands; a tag
                 # the file lacks leaves the interface language's choice.
                 (GERMAN, ("-lang", "fr"), "fr"), (JAPANESE, ("/LANG", "en"), "en"),
                 (GERMAN, ("-lang", "xx"), "de")]
        for number, (ui, tail, expected) in enumerate(cases):
            with self.subTest(ui=hex(ui), tail=tail):
                self.assertEqual(self.status(exe, "out%d" % number, ui_language=ui, tail=tail), DONE[expected])

    def test_boxes_speak_the_language(self):
        exe = self.make_sfx(self.archive)
        self.status(exe, "out")
        run = self.run_sfx(exe, windows_path(self.path("out")), answers=["no", "no"], utf8_process=True,
                           ui_language=GERMAN)
        name = windows_path(self.path("out", "d", "a.txt"))
        self.assertEqual(run.texts[0], "Die Datei %s ist bereits vorhanden. Datei überschreiben?" % name)

    def test_subset_and_english_only(self):
        subset = self.make_sfx(self.archive, "--languages", "de,ja", name="subset.exe")
        self.assertEqual(self.listed_languages(subset), ["en,de,ja"])
        self.assertEqual(self.status(subset, "a", ui_language=JAPANESE), DONE["ja"])
        self.assertEqual(self.status(subset, "b", ui_language=RUSSIAN), DONE["en"])
        english = self.make_sfx(self.archive, "--languages", "en", name="english.exe")
        self.assertEqual(self.listed_languages(english), ["en"])
        self.assertEqual(self.status(english, "c", ui_language=GERMAN), DONE["en"])
        self.assertEqual(self.status(english, "d", ui_language=GERMAN, tail=("-lang", "de")), DONE["en"])
        # Each table adds its own bytes and nothing else.
        with open(subset, "rb") as a, open(english, "rb") as b:
            self.assertGreater(len(a.read()), len(b.read()))

    def test_system_that_cannot_show_the_language_gets_english(self):
        # Without the UTF-8 process code page, Japanese texts have no place
        # in code page 1252: English, never a box of '_'.
        exe = self.make_sfx(self.archive)
        run = self.run_sfx(exe, windows_path(self.path("out")), ui_language=JAPANESE, code_page=1252)
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), DONE["en"])
        # French fits 1252: shown in it.
        run = self.run_sfx(exe, windows_path(self.path("out2")), ui_language=FRENCH, code_page=1252)
        self.assertEqual(run.stdout.encode("utf-8", "backslashreplace"), b"2 fichier(s) extrait(s) avec succ\\xe8s\n")

    def test_makers_texts_shown_as_written(self):
        exe = self.make_sfx(self.archive, "--info", "Made by the Example team", "--message", "Read this first")
        run = self.run_sfx(exe, windows_path(self.path("out")), utf8_process=True, ui_language=JAPANESE,
                           tail=("-info",))
        self.assertEqual(run.texts, ["Made by the Example team"])
        run = self.run_sfx(exe, windows_path(self.path("out")), utf8_process=True, ui_language=JAPANESE)
        self.assertEqual(run.texts, ["Read this first", DONE["ja"]])

    def test_refused_language_lists(self):
        for value in ("xx", "de,,fr", "de,de", "", "DE"):
            with self.subTest(value=value):
                proc = subprocess.run([SORVEX_BUILD, "--languages", value, self.archive, "-o", self.path("x.exe")],
                                      capture_output=True, text=True)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertIn("--languages", proc.stderr)
