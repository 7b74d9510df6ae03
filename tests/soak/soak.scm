; Helpers of the soak (soak.cc), loaded after the integration prelude
; (tests/integration/scheme/prelude.scm).

; The images the saves write from, by picture number, open for the whole run.
(define soak-pictures (make-vector 16 -1))

(define (soak-open-picture number ppm alpha)
  (let ((image (rawyuv-open-ppm ppm)))
    (if alpha (gimp-layer-add-alpha (rawyuv-drawable image)))
    (vector-set! soak-pictures number image)
    (list (list "image" image))))

(define (soak-close-pictures count)
  (let loop ((number 0))
    (if (< number count)
        (begin (gimp-image-delete (vector-ref soak-pictures number))
               (loop (+ number 1)))))
  (list))

; Loads FILE, exports it to PPM unless PPM is "", deletes the image and
; gives its facts.
(define (soak-load mode file ppm)
  (let* ((image (rawyuv-load mode file))
         (facts (rawyuv-image-facts image)))
    (if (> (string-length ppm) 0) (rawyuv-export image ppm))
    (gimp-image-delete image)
    facts))

(define (soak-save mode number file raw-type across down)
  (let ((image (vector-ref soak-pictures number)))
    (file-raw-yuv-422-save mode image (rawyuv-drawable image) file file raw-type across down)
    (list (list "picture" number))))

; GIMP's memory in KiB (through the probe plug-in) and the time.
(define (soak-probe)
  (let ((memory (test-raw-yuv-422-soak-probe RUN-NONINTERACTIVE))
        (now (gettimeofday)))
    (list (list "rss" (car memory)) (list "hwm" (cadr memory))
          (list "sec" (car now)) (list "usec" (cadr now)))))
