import { ChevronLeft, ChevronRight } from 'lucide-react'

const BUTTON =
  'flex size-7 items-center justify-center rounded-lg border border-slate-200 bg-white transition hover:bg-slate-50 active:scale-95 disabled:cursor-not-allowed disabled:opacity-40 dark:border-slate-800 dark:bg-slate-900 dark:hover:bg-slate-800'

interface PagerProps {
  page: number
  pages: number
  total: number
  onPage: (page: number) => void
}

export function Pager({ page, pages, total, onPage }: PagerProps) {
  return (
    <div className="flex items-center justify-between px-1">
      <span className="text-[11px] text-slate-400">
        Showing page {page} of {pages} ({total} total items)
      </span>
      <div className="flex gap-2">
        <button
          type="button"
          aria-label="Previous page"
          className={BUTTON}
          disabled={page <= 1}
          onClick={() => onPage(page - 1)}
        >
          <ChevronLeft size={14} />
        </button>
        <button
          type="button"
          aria-label="Next page"
          className={BUTTON}
          disabled={page >= pages}
          onClick={() => onPage(page + 1)}
        >
          <ChevronRight size={14} />
        </button>
      </div>
    </div>
  )
}
