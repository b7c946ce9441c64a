import { useId } from 'react'
import { FileText } from 'lucide-react'
import { TERMS } from './terms'

export function TermsCard() {
  const headingId = useId()
  return (
    <section className="rounded-xl border border-slate-200 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]">
      <div className="mb-4 flex items-start gap-3">
        <FileText size={18} className="mt-0.5 text-blue-500" />
        <div>
          <h3 id={headingId} className="text-sm font-semibold">
            Terms & Conditions
          </h3>
          <p className="text-[11px] text-slate-400">Please read our license terms and privacy disclaimer.</p>
        </div>
      </div>
      {/* A scrolling box takes the keyboard focus, so that it can be read
          with the arrow keys; it is a region named by the card's heading. */}
      <div
        data-testid="terms"
        role="region"
        aria-labelledby={headingId}
        tabIndex={0}
        className="flex h-64 flex-col gap-4 overflow-y-auto rounded-lg bg-slate-50 p-4 text-[11px] leading-relaxed text-slate-500 dark:bg-slate-900/30 dark:text-slate-400"
      >
        {TERMS.map((section) => (
          <div key={section.heading}>
            <h4 className="font-bold">{section.heading}</h4>
            <p>{section.paragraph}</p>
            {section.points?.map((point) => (
              <p key={point}>* {point}</p>
            ))}
          </div>
        ))}
      </div>
    </section>
  )
}
