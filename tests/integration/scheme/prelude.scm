; Helpers for the integration test scripts of file-raw-yuv-422, the same in
; both GIMPs. What is spelled differently in GIMP 2.10 and GIMP 3 (the
; calls of the plug-in and of GIMP's own procedures, where a procedure's
; values are kept) lives in the host's half, gimp2.scm or gimp3.scm, which
; the harness loads after this file; the functions here call it by name.
;
; The C++ harness (harness/gimp_batch.cc) writes one cases.scm per test
; binary that loads both first and then runs every case through
; rawyuv-case. Results go to the console as single lines through
; gimp-message, which Script-Fu prints as "script-fu-Warning: <text>":
;
;   @@RAWYUV-BEGIN <case>
;   ... whatever the plug-in and GIMP print while the case runs ...
;   @@RAWYUV-END <case> OK<TAB>key=value<TAB>key=value ...
;   @@RAWYUV-END <case> ERROR<TAB>images=<n><TAB>error=<failure text>
;   @@RAWYUV-DONE
;
; "images" is the number of images the case left behind: the image count
; after the case minus the count before it.
;
; What each host's half defines:
;   (rawyuv-case-begins)                    called before each case
;   (rawyuv-image-count)                    images GIMP holds
;   (rawyuv-image-facts IMAGE)              size, type, file name, layer facts
;   (rawyuv-export IMAGE PPM)               the image as binary P6
;   (rawyuv-load-call MODE FILE)            the raw loader's result list
;   (rawyuv-asking-load-call MODE FILE)     the same as the Open dialog's file type
;                                           that always asks
;   (rawyuv-known-sizes-choice)             "on", "off" or "none": the load
;                                           dialog's choice for known sizes
;   (rawyuv-file-load FILE)                 GIMP's own choice of loader
;   (rawyuv-open-ppm PPM)                   GIMP's PNM loader
;   (rawyuv-new-image WIDTH HEIGHT)         an RGB image with one white layer
;   (rawyuv-drawable IMAGE), (rawyuv-drawable-facts IMAGE)
;   (rawyuv-add-alpha IMAGE POINTS), (rawyuv-alpha-at IMAGE X Y)
;   (rawyuv-load-with-geometry MODE FILE WIDTH HEIGHT ACROSS DOWN TYPE PROCESSORS)
;                                           a load given the geometry
;   (rawyuv-two-layer-image PPM X Y WIDTH HEIGHT)  a blue layer over PPM's picture
;   (rawyuv-save-call MODE IMAGE FILE TYPE ACROSS DOWN)  the raw writer's result
;   (rawyuv-file-save IMAGE FILE)           GIMP's own choice of writer
;   (rawyuv-store-record PROC VALID PROCESSORS WIDTH HEIGHT ACROSS DOWN TYPE)
;                                           the values PROC keeps, as a run would
;   (rawyuv-stored PROC)                    what PROC keeps, as text, or "none"
;   (rawyuv-kept PROC)                      the same as kept for the next session
;   (rawyuv-proc-facts PROC), (rawyuv-arg-facts PROC I), (rawyuv-value-facts PROC I)
;   (rawyuv-load-thumb FILE SIZE)           the thumbnail procedure's values

(define rawyuv-last-error "")

; (catch HANDLER EXPR) evaluates HANDLER without telling what failed. The
; error hook sees the failure first: keep its text, then let catch go on.
(define (*error-hook* . args)
  (set! rawyuv-last-error
        (if (and (pair? args) (string? (car args))) (car args) "failure without text"))
  (apply throw args))

(define (rawyuv-text value)
  (cond ((string? value) value)
        ((number? value) (number->string value))
        ((boolean? value) (if value "#t" "#f"))
        (else "<unprintable>")))

(define rawyuv-tab (string #\tab))

(define (rawyuv-facts-text facts)
  (if (null? facts)
      ""
      (string-append rawyuv-tab (car (car facts)) "=" (rawyuv-text (cadr (car facts)))
                     (rawyuv-facts-text (cdr facts)))))

(define (rawyuv-say . parts)
  (gimp-message (apply string-append parts)))

; Runs (thunk), which returns a list of (key value) facts, and reports the
; outcome of the case named NAME.
(define (rawyuv-case name thunk)
  (let ((before (rawyuv-image-count)))
    (rawyuv-say "@@RAWYUV-BEGIN " name)
    (set! rawyuv-last-error "")
    (rawyuv-case-begins)
    (catch (rawyuv-say "@@RAWYUV-END " name " ERROR"
                       (rawyuv-facts-text
                        (list (list "images" (- (rawyuv-image-count) before))
                              (list "error" rawyuv-last-error))))
      (let ((facts (thunk)))
        (rawyuv-say "@@RAWYUV-END " name " OK"
                    (rawyuv-facts-text
                     (cons (list "images" (- (rawyuv-image-count) before)) facts)))))))

(define (rawyuv-done)
  (rawyuv-say "@@RAWYUV-DONE"))

; ---------------------------------------------------------------------------
; Text files (the values GIMP 3 keeps, facts a Python batch wrote).

(define (rawyuv-read-line port)
  (let loop ((chars '()))
    (let ((c (read-char port)))
      (cond ((eof-object? c) (if (null? chars) c (list->string (reverse chars))))
            ((char=? c #\newline) (list->string (reverse chars)))
            (else (loop (cons c chars)))))))

; The lines of the file at PATH, or #f when it cannot be opened.
(define (rawyuv-read-lines path)
  (let ((port (open-input-file path)))
    (if (not port)
        #f
        (let loop ((lines '()))
          (let ((line (rawyuv-read-line port)))
            (if (eof-object? line)
                (begin (close-input-port port) (reverse lines))
                (loop (cons line lines))))))))

(define (rawyuv-write-lines path lines)
  (let ((port (open-output-file path)))
    (for-each (lambda (line) (display line port) (newline port)) lines)
    (close-output-port port)))

(define (rawyuv-join separator texts)
  (cond ((null? texts) "")
        ((null? (cdr texts)) (car texts))
        (else (string-append (car texts) separator (rawyuv-join separator (cdr texts))))))

; ---------------------------------------------------------------------------
; Images.

(define (rawyuv-load mode file)
  (car (rawyuv-load-call mode file)))

; Loads FILE with the raw loader, writes the result to PPM and returns the
; image's facts.
(define (rawyuv-load-and-export mode file ppm)
  (let ((image (rawyuv-load mode file)))
    (rawyuv-export image ppm)
    (rawyuv-image-facts image)))

; The thumbnail procedure's values and its image, exported to PPM and
; then deleted, as GIMP's Open dialog deletes it once it has the preview.
(define (rawyuv-thumbnail-and-export file size ppm)
  (let* ((values (rawyuv-load-thumb file size))
         (image (car values)))
    (rawyuv-export image ppm)
    (let ((facts (rawyuv-image-facts image)))
      (gimp-image-delete image)
      (append (list (list "image-width" (list-ref values 1))
                    (list "image-height" (list-ref values 2))
                    (list "image-type" (list-ref values 3))
                    (list "num-layers" (list-ref values 4)))
              facts))))

; The same with the geometry given to the loader.
(define (rawyuv-load-with-geometry-and-export mode file ppm width height across down raw-type
                                              processors)
  (let ((image (rawyuv-load-with-geometry mode file width height across down raw-type
                                          processors)))
    (rawyuv-export image ppm)
    (rawyuv-image-facts image)))

; The same through GIMP's own choice of handler by extension.
(define (rawyuv-file-load-and-export file ppm)
  (let ((image (rawyuv-file-load file)))
    (rawyuv-export image ppm)
    (rawyuv-image-facts image)))

(define (rawyuv-to-gray image)
  (gimp-image-convert-grayscale image)
  image)

(define (rawyuv-to-gray-alpha image)
  (gimp-image-convert-grayscale image)
  (gimp-layer-add-alpha (rawyuv-drawable image))
  image)

(define (rawyuv-to-indexed image)
  (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16
                              FALSE FALSE "")
  image)

; Saves IMAGE with the raw writer and returns the facts of the drawable it
; had before.
(define (rawyuv-save mode image file raw-type across down)
  (let ((facts (rawyuv-drawable-facts image)))
    (rawyuv-save-call mode image file raw-type across down)
    facts))

; ---------------------------------------------------------------------------
; Interactive calls, for the dialog tests (tests/dialog). A dialog that is
; not confirmed makes the call end with GIMP_PDB_CANCEL, which Script-Fu
; gives back as (#f) rather than as an error.

(define (rawyuv-cancelled? result)
  (and (pair? result) (not (car result))))

; Loads FILE through the load dialog. When the dialog was confirmed, the
; image goes to PPM and its facts are reported.
(define (rawyuv-dialog-load file ppm)
  (let ((result (rawyuv-load-call RUN-INTERACTIVE file)))
    (if (rawyuv-cancelled? result)
        (list (list "outcome" "cancel")
              (list "stored" (rawyuv-stored rawyuv-load-proc)))
        (let ((image (car result)))
          (rawyuv-export image ppm)
          (append (list (list "outcome" "image")
                        (list "stored" (rawyuv-stored rawyuv-load-proc)))
                  (rawyuv-image-facts image))))))

; What one interactive load of FILE by LOAD (rawyuv-load-call or
; rawyuv-asking-load-call) gave, as the fact NAME: "WIDTHxHEIGHT" of the
; image, or "cancel".
(define (rawyuv-dialog-load-fact name load file)
  (let ((result (load RUN-INTERACTIVE file)))
    (list name
          (if (rawyuv-cancelled? result)
              "cancel"
              (let ((facts (rawyuv-image-facts (car result))))
                (string-append (rawyuv-text (cadr (car facts))) "x"
                               (rawyuv-text (cadr (cadr facts)))))))))

; The image of the last rawyuv-dialog-save, for a later save of the same
; picture (an export starts from the image's own last export).
(define rawyuv-dialog-image #f)

; Saves IMAGE to FILE in MODE (through the save dialog when interactive),
; with the parameters UYVY and 1 x 1, which only a non-interactive call
; takes.
(define (rawyuv-dialog-save-image mode image file)
  (let ((result (rawyuv-save-call mode image file 0 1 1)))
    (list (list "outcome" (if (rawyuv-cancelled? result) "cancel" "saved"))
          (list "stored" (rawyuv-stored rawyuv-save-proc))
          (list "kept" (rawyuv-kept rawyuv-save-proc)))))

; The same for a new image of the picture of PPM, which is kept for
; rawyuv-dialog-save-again (the one kept before is deleted).
(define (rawyuv-dialog-save mode ppm file)
  (if rawyuv-dialog-image (gimp-image-delete rawyuv-dialog-image))
  (set! rawyuv-dialog-image (rawyuv-open-ppm ppm))
  (rawyuv-dialog-save-image mode rawyuv-dialog-image file))

(define (rawyuv-dialog-save-again mode file)
  (rawyuv-dialog-save-image mode rawyuv-dialog-image file))
