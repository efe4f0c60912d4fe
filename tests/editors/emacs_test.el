;;; emacs_test.el --- vesk-mode and eglot in a real Emacs, in batch mode  -*- lexical-binding: t; -*-

;; Loads the installed vesk-mode.el (from VESK_TEST_PREFIX/share/emacs/site-lisp, with nothing
;; configured) and checks, on a copy of the editor test workspace (VESK_TEST_WORKSPACE): the mode
;; for .vks, .vkm and #! files, comments, highlighting and indentation, then through eglot the
;; server's diagnostics, hover, definition and completion.  Every wait is bounded; Emacs exits 0
;; when every check passed and 1 otherwise.
;;
;;   emacs --batch -q -l tests/editors/emacs_test.el
;; (-q: Debian's site files run, which put the elpa packages on the load path).

;;; Code:

(require 'cl-lib)

(defvar vesk-test-failures 0)
(defconst vesk-test-timeout 20)

(defun vesk-test-check (condition message &rest args)
  "Report MESSAGE (formatted with ARGS) as passed when CONDITION holds."
  (let ((text (apply #'format message args)))
    (princ (format "%s  %s\n" (if condition "ok  " "FAIL") text))
    (unless condition (cl-incf vesk-test-failures))
    condition))

(defun vesk-test-env (name)
  (let ((value (getenv name)))
    (unless (and value (not (equal value ""))) (error "%s is not set" name))
    value))

(defun vesk-test-wait (predicate)
  "Wait until PREDICATE holds, at most `vesk-test-timeout' seconds; its last value."
  (let ((deadline (+ (float-time) vesk-test-timeout))
        value)
    (while (and (not (setq value (funcall predicate))) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    value))

(defun vesk-test-copy-workspace ()
  "A copy of the workspace outside any repository, so that it is its own project."
  (let ((copy (make-temp-file "vesk-emacs-" t)))
    (copy-directory (file-name-as-directory (vesk-test-env "VESK_TEST_WORKSPACE")) copy nil t t)
    (file-name-as-directory copy)))

(defun vesk-test-face-at (text)
  "The face of the first character of the first TEXT in the buffer."
  (save-excursion
    (goto-char (point-min))
    (when (search-forward text nil t)
      (get-text-property (match-beginning 0) 'face))))

(defun vesk-test-syntax ()
  "Comments, strings, POD, highlighting and indentation in a scratch vesk-mode buffer."
  (with-temp-buffer
    (vesk-mode)
    (insert "#!/usr/bin/env vesk\n"
            "// a line comment\n"
            "/* a block\n   comment */\n"
            "=pod\nSome \"documentation\" with function words.\n=cut\n"
            "class Point extends Base {\n"
            "method norm(p) {\n"
            "let s = \"\"\"one \"quoted\" line\nand another\"\"\";\n"
            "if (p eq 0x1F) {\n"
            "return `x ${s}`;\n"
            "}\n"
            "say s;\n"
            "}\n"
            "}\n")
    (font-lock-ensure)
    (indent-region (point-min) (point-max))
    (let ((code (buffer-substring-no-properties (point-min) (point-max))))
      (vesk-test-check (string-match-p (concat "class Point extends Base {\n"
                                               "  method norm(p) {\n"
                                               "    let s = \"\"\"one \"quoted\" line\nand another\"\"\";\n"
                                               "    if (p eq 0x1F) {\n"
                                               "      return `x \\${s}`;\n"
                                               "    }\n"
                                               "    say s;\n"
                                               "  }\n"
                                               "}\n")
                                       code)
                       "indentation follows the brackets and leaves string lines alone:\n%s" code))
    (dolist (case '(("#!/usr" font-lock-preprocessor-face)
                    ("a line comment" font-lock-comment-face)
                    ("comment */" font-lock-comment-face)
                    ("function words" font-lock-comment-face)
                    ("class" font-lock-keyword-face)
                    ("Point" font-lock-type-face)
                    ("Base" font-lock-type-face)
                    ("norm" font-lock-function-name-face)
                    ("\"quoted\"" font-lock-string-face)
                    ("and another" font-lock-string-face)
                    ("eq" font-lock-keyword-face)
                    ("0x1F" font-lock-constant-face)
                    ("return" font-lock-keyword-face)
                    ("say" font-lock-builtin-face)))
      (let ((face (vesk-test-face-at (car case))))
        (vesk-test-check (if (listp face) (memq (cadr case) face) (eq face (cadr case)))
                         "`%s' is highlighted with %s (got %S)" (car case) (cadr case) face)))
    (goto-char (point-min))
    (search-forward "say s;")
    (comment-line 1)
    (vesk-test-check (save-excursion (forward-line -1) (looking-at-p "[ \t]*// say s;"))
                     "comment-line comments with //")))

(cl-defun vesk-test-server ()
  "The mode's files, then the server through eglot."
  (let* ((workspace (vesk-test-copy-workspace))
         (prefix (vesk-test-env "VESK_TEST_PREFIX")))
    (vesk-test-check (equal (vesk-lsp-program) (expand-file-name "bin/vesk-lsp" prefix))
                     "the mode finds the installed server: %s" (vesk-lsp-program))
    (dolist (file '("modules/Greeting.vkm" "scripts/hello" "scripts/hello.vks"))
      (with-current-buffer (find-file-noselect (expand-file-name file workspace))
        (vesk-test-check (eq major-mode 'vesk-mode) "%s opens in vesk-mode (%s)" file major-mode)))
    (let ((other (make-temp-file "vesk-emacs-tool")))
      (with-temp-file other (insert "#!/bin/sh\necho vesk\n"))
      (with-current-buffer (find-file-noselect other)
        (vesk-test-check (not (eq major-mode 'vesk-mode)) "a shell script is not VeskScript (%s)" major-mode)))

    (require 'eglot)
    (with-current-buffer (find-file-noselect (expand-file-name "scripts/hello.vks" workspace))
      (vesk-test-check (equal (project-root (project-current)) workspace)
                       "the workspace root is the distribution: %s" (project-root (project-current))))
    ;; Without vesk-distribution.json, the folder above the closest modules, inc, scripts or
    ;; tests folder; else the file's own directory (eglot's own choice without a project).
    (let ((loose (file-name-as-directory (make-temp-file "vesk-emacs-loose-" t))))
      (make-directory (expand-file-name "modules/Lib" loose) t)
      (make-directory (expand-file-name "dist/tests/modules" loose) t)
      (with-temp-file (expand-file-name "dist/vesk-distribution.json" loose) (insert "{}\n"))
      (dolist (case `(("modules/Lib/B.vkm" . ,loose)
                      ("dist/tests/modules/T.vkm" . ,(expand-file-name "dist/" loose))
                      ("a.vks" . nil)))
        (let ((file (expand-file-name (car case) loose)))
          (with-temp-file file (insert "say 1;\n"))
          (with-current-buffer (find-file-noselect file)
            (let ((project (project-current)))
              (vesk-test-check (equal (and project (project-root project)) (cdr case))
                               "the workspace root of %s is %s: %s" (car case) (cdr case)
                               (and project (project-root project))))))))
    (with-current-buffer (find-file-noselect (expand-file-name "scripts/hello.vks" workspace))
      (apply #'eglot (eglot--guess-contact))
      (let ((server (vesk-test-wait #'eglot-current-server)))
        (unless (vesk-test-check server "eglot connects to vesk-lsp")
          (cl-return-from vesk-test-server))
        (vesk-test-check (equal (plist-get (eglot--server-info server) :name) "vesk-lsp")
                         "the server is vesk-lsp: %S" (eglot--server-info server))
        ;; `return missing_name;' is line 5.  Flymake starts its checks from the command loop,
        ;; which batch mode has not: it is started here instead.
        (flymake-start)
        (let ((diagnostic
               (vesk-test-wait
                (lambda ()
                  (cl-find-if (lambda (d) (string-match-p "missing_name" (flymake-diagnostic-text d)))
                              (flymake-diagnostics))))))
          (vesk-test-check (and diagnostic (= (line-number-at-pos (flymake-diagnostic-beg diagnostic)) 5))
                           "the undefined local on line 5 is diagnosed: %s"
                           (and diagnostic (flymake-diagnostic-text diagnostic))))
        ;; `  say greet("world");' is line 4.
        (goto-char (point-min))
        (forward-line 3)
        (back-to-indentation)
        (let* ((hover (jsonrpc-request server :textDocument/hover (eglot--TextDocumentPositionParams)))
               (contents (plist-get hover :contents))
               (text (format "%s" (if (stringp contents) contents (or (plist-get contents :value) contents)))))
          (vesk-test-check (string-match-p "newline" text) "hover on `say' describes it: %s" text))
        (search-forward "greet(")
        (backward-char 2)
        (let ((table (nth 2 (eglot-completion-at-point))))
          (vesk-test-check (and table (member "greet" (all-completions "" table)))
                           "completion offers `greet'"))
        (let ((xref-prompt-for-identifier nil))
          (xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend))))
        (vesk-test-check (and buffer-file-name
                              (string-suffix-p "modules/Greeting.vkm" buffer-file-name)
                              (= (line-number-at-pos) 1))
                         "definition of `greet' is in modules/Greeting.vkm, line 1: %s:%d"
                         buffer-file-name (line-number-at-pos))
        (eglot-shutdown server)))))

(defun vesk-test-run ()
  (princ (format "Emacs %s\n" emacs-version))
  (add-to-list 'load-path (expand-file-name "share/emacs/site-lisp" (vesk-test-env "VESK_TEST_PREFIX")))
  ;; Only the installed server, not one on PATH.
  (setq exec-path (list exec-directory))
  (require 'vesk-mode)
  (vesk-test-syntax)
  (vesk-test-server))

(condition-case err
    (vesk-test-run)
  (error (vesk-test-check nil "error: %S" err)))
(princ (if (zerop vesk-test-failures) "all checks passed\n" (format "%d check(s) failed\n" vesk-test-failures)))
(kill-emacs (if (zerop vesk-test-failures) 0 1))

;;; emacs_test.el ends here
