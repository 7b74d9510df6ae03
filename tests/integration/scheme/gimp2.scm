; The GIMP 2.10 half of the integration test helpers (see prelude.scm):
; positional calls, images and drawables as IDs, results with counts in
; front, and values kept by the procedural database's data blocks.

(define rawyuv-load-proc "file-raw-yuv-422-load")
(define rawyuv-save-proc "file-raw-yuv-422-save")

(define (rawyuv-case-begins) #t)

(define (rawyuv-image-count)
  (car (gimp-image-list)))

; ---------------------------------------------------------------------------
; Stored values: gimp-procedural-db-set-data takes a byte count and a vector
; of bytes. A settings record is seven signed 32-bit integers, little-endian:
; valid, num_processors, width, height, subimages_x, subimages_y, raw_type.

(define (rawyuv-int32-bytes value)
  (let ((u (if (< value 0) (+ value 4294967296) value)))
    (list (modulo u 256)
          (modulo (quotient u 256) 256)
          (modulo (quotient u 65536) 256)
          (modulo (quotient u 16777216) 256))))

(define (rawyuv-record-bytes valid processors width height across down raw-type)
  (apply append (map rawyuv-int32-bytes
                     (list valid processors width height across down raw-type))))

(define (rawyuv-store-bytes proc bytes)
  (gimp-procedural-db-set-data proc (length bytes) (list->vector bytes)))

(define (rawyuv-store-record proc valid processors width height across down raw-type)
  (rawyuv-store-bytes proc (rawyuv-record-bytes valid processors width height
                                                across down raw-type)))

; The block stored under PROC as "b0,b1,...", or "none" when there is none.
(define (rawyuv-stored proc)
  (let ((data (catch #f (gimp-procedural-db-get-data proc))))
    (if (pair? data)
        (rawyuv-join "," (map number->string (vector->list (cadr data))))
        "none")))

; What the plug-in keeps of PROC across restarts, in its profile file
; PROC.last, as "b0,b1,..." like rawyuv-stored, or "none". The record's
; bytes are read as characters, which holds for values below 128.
(define (rawyuv-kept proc)
  (let ((port (open-input-file (string-append gimp-directory "/" proc ".last"))))
    (if (not port)
        "none"
        (let loop ((bytes '()))
          (let ((c (read-char port)))
            (if (eof-object? c)
                (begin (close-input-port port)
                       (rawyuv-join "," (map number->string (reverse bytes))))
                (loop (cons (char->integer c) bytes))))))))

; ---------------------------------------------------------------------------
; Images.

(define (rawyuv-first-layer image)
  (vector-ref (cadr (gimp-image-get-layers image)) 0))

(define (rawyuv-image-facts image)
  (let* ((layers (gimp-image-get-layers image))
         (layer (vector-ref (cadr layers) 0)))
    (list (list "width" (car (gimp-image-width image)))
          (list "height" (car (gimp-image-height image)))
          (list "base-type" (car (gimp-image-base-type image)))
          (list "filename" (car (gimp-image-get-filename image)))
          (list "layers" (car layers))
          (list "layer-name" (car (gimp-item-get-name layer)))
          (list "layer-type" (car (gimp-drawable-type layer)))
          (list "has-alpha" (car (gimp-drawable-has-alpha layer)))
          (list "opacity" (car (gimp-layer-get-opacity layer)))
          (list "mode" (car (gimp-layer-get-mode layer))))))

; Writes the image's one layer as binary P6, byte for byte as GIMP holds it.
(define (rawyuv-export image ppm)
  (file-pnm-save RUN-NONINTERACTIVE image (rawyuv-first-layer image) ppm ppm 1))

; A new RGB image of WIDTH x HEIGHT with one white layer.
(define (rawyuv-new-image width height)
  (let* ((image (car (gimp-image-new width height RGB)))
         (layer (car (gimp-layer-new image width height RGB-IMAGE "layer" 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer image layer 0 0)
    (gimp-drawable-fill layer FILL-WHITE)
    image))

(define (rawyuv-load-call mode file)
  (file-raw-yuv-422-load mode file file))

; GIMP's Open dialog calls a load handler with the run mode and the file's
; names only, the other parameters at their defaults (0).
(define (rawyuv-asking-load-call mode file)
  (file-raw-yuv-422-load-raw mode file file 0 0 0 0 0 0))

; The choice is kept apart from the 28-byte record, as one 32-bit integer.
(define (rawyuv-known-sizes-choice)
  (let ((data (catch #f (gimp-procedural-db-get-data "file-raw-yuv-422-load-open-known-sizes"))))
    (cond ((not (pair? data)) "none")
          ((and (= (car data) 4) (= (vector-ref (cadr data) 0) 1)) "on")
          (else "off"))))

; A load given its geometry: the exact-geometry procedure.
(define (rawyuv-load-with-geometry mode file width height across down raw-type processors)
  (car (file-raw-yuv-422-load-raw mode file file width height across down raw-type processors)))

(define (rawyuv-load-thumb file size)
  (file-raw-yuv-422-load-thumb file size))

(define (rawyuv-file-load file)
  (car (gimp-file-load RUN-NONINTERACTIVE file file)))

(define (rawyuv-open-ppm ppm)
  (car (file-pnm-load RUN-NONINTERACTIVE ppm ppm)))

(define (rawyuv-drawable image)
  (car (gimp-image-get-active-drawable image)))

; The picture of PPM with a blue layer of WIDTH x HEIGHT over it at X, Y,
; the blue one active.
(define (rawyuv-two-layer-image ppm x y width height)
  (let* ((image (rawyuv-open-ppm ppm))
         (blue (car (gimp-layer-new image width height RGB-IMAGE "blue" 100 NORMAL-MODE))))
    (gimp-image-insert-layer image blue 0 -1)
    (gimp-context-set-foreground '(0 0 255))
    (gimp-drawable-fill blue FILL-FOREGROUND)
    (gimp-layer-set-offsets blue x y)
    (gimp-image-set-active-layer image blue)
    image))

; A new image without any layer, in place of IMAGE: its active drawable is
; -1. (GIMP 2.10 only: GIMP 3 hands an export its own copy of an image.)
(define (rawyuv-without-layers image)
  (car (gimp-image-new 8 6 RGB)))

(define (rawyuv-drawable-facts image)
  (let ((drawable (rawyuv-drawable image)))
    (list (list "bpp" (car (gimp-drawable-bpp drawable)))
          (list "drawable-type" (car (gimp-drawable-type drawable))))))

; Gives the drawable an alpha channel and makes the listed pixels, each a
; list (x y), fully transparent while keeping their colour.
(define (rawyuv-add-alpha image transparent)
  (let ((drawable (rawyuv-drawable image)))
    (gimp-layer-add-alpha drawable)
    (for-each (lambda (point)
                (let ((pixel (cadr (gimp-drawable-get-pixel drawable (car point) (cadr point)))))
                  (gimp-drawable-set-pixel drawable (car point) (cadr point) 4
                                           (vector (vector-ref pixel 0) (vector-ref pixel 1)
                                                   (vector-ref pixel 2) 0))))
              transparent)
    image))

(define (rawyuv-alpha-at image x y)
  (vector-ref (cadr (gimp-drawable-get-pixel (rawyuv-drawable image) x y)) 3))

; Saves the active drawable of IMAGE with the raw writer.
(define (rawyuv-save-call mode image file raw-type across down)
  (file-raw-yuv-422-save mode image (rawyuv-drawable image) file file raw-type across down))

; GIMP's own choice of handler by extension; returns the drawable's facts.
(define (rawyuv-file-save image file)
  (let ((facts (rawyuv-drawable-facts image)))
    (gimp-file-save RUN-NONINTERACTIVE image (rawyuv-drawable image) file file)
    facts))

; Calls the save procedure with only the first COUNT of its 8 parameters,
; through the test plug-in test-raw-yuv-422-call-save (Script-Fu itself
; refuses calls with a wrong number of arguments). Gives the status the
; save returned and its message ("" for none).
(define (rawyuv-call-save-with-count image file count)
  (let ((result (test-raw-yuv-422-call-save RUN-NONINTERACTIVE image (rawyuv-drawable image)
                                            file count)))
    (list (list "status" (car result))
          (list "message" (cadr result)))))

; ---------------------------------------------------------------------------
; The procedure database.

(define (rawyuv-proc-facts proc)
  (let ((info (gimp-procedural-db-proc-info proc)))
    (list (list "blurb" (list-ref info 0))
          (list "help" (list-ref info 1))
          (list "author" (list-ref info 2))
          (list "copyright" (list-ref info 3))
          (list "date" (list-ref info 4))
          (list "proc-type" (list-ref info 5))
          (list "num-args" (list-ref info 6))
          (list "num-values" (list-ref info 7)))))

(define (rawyuv-arg-facts proc index)
  (let ((arg (gimp-procedural-db-proc-arg proc index)))
    (list (list "type" (list-ref arg 0))
          (list "name" (list-ref arg 1))
          (list "description" (list-ref arg 2)))))

(define (rawyuv-value-facts proc index)
  (let ((value (gimp-procedural-db-proc-val proc index)))
    (list (list "type" (list-ref value 0))
          (list "name" (list-ref value 1))
          (list "description" (list-ref value 2)))))
