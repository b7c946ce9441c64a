import { MakerCard } from './about/MakerCard'
import { TermsCard } from './about/TermsCard'
import { MAKER } from './about/terms'

// Static: no store, no command. The year is read at every drawing.
export default function AboutView() {
  const year = new Date().getFullYear()
  return (
    <div className="mx-auto flex max-w-4xl flex-col gap-6">
      <MakerCard />
      <TermsCard />
      <footer className="text-center text-[10px] text-slate-400 dark:text-slate-500">
        <p>
          © {year} {MAKER}. All rights reserved.
        </p>
        <p>All other trademarks, logos and brand names are the property of their respective owners.</p>
      </footer>
    </div>
  )
}
